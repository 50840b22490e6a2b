// File status and single file-system changes over POSIX calls.
#include "platform/file_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/c_names.h"

namespace zvb {

namespace {

// The last component of a path, ignoring trailing slashes.
std::string last_component(const std::string& path) {
    // Trailing slashes are skipped first, so "a/b/" gives "b", while a path of only slashes, or an
    // empty one, gives "", which file_status never counts as hidden.
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return "";
    size_t start = path.find_last_of('/', end);
    start = start == std::string::npos ? 0 : start + 1;
    return path.substr(start, end + 1 - start);
}

}  // namespace

FileStatus file_status(const std::string& path) {
    FileStatus s;
    struct stat st;
    if (path.empty() || holds_nul(path) || ::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.is_dir = S_ISDIR(st.st_mode);
    s.size = s.is_dir ? 0 : static_cast<int64_t>(st.st_size);
    s.mtime = static_cast<int64_t>(st.st_mtime);
    s.readonly = ::access(path.c_str(), W_OK) != 0;
    std::string name = last_component(path);
    // A lone "." or ".." names the directory itself or its parent, so neither counts as hidden,
    // while ".x" does.
    s.hidden = name.size() > 1 && name[0] == '.' && name != "..";
    return s;
}

std::string utc_time_text(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm {};
    if (!gmtime_r(&t, &tm)) return "";
    char buf[64];
    // struct tm counts years from 1900 and months from 0, hence the additions: seconds 0 gives
    // tm_year 70 and tm_mon 0, written as 1970-01-01 00:00:00.
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string current_directory() {
    std::vector<char> buf(512);
    // ERANGE only means the buffer is too short, so it doubles (512, 1024, ...) until the path
    // fits; any other error ends with "".
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

bool change_directory(const std::string& path) { return !holds_nul(path) && ::chdir(path.c_str()) == 0; }

bool make_directory(const std::string& path) {
    if (holds_nul(path)) return false;
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    // EEXIST counts as success whatever kind of entry already holds the name; a new directory gets
    // mode 0777 less the umask.
    return errno == EEXIST;
}

bool remove_directory(const std::string& path) { return !holds_nul(path) && ::rmdir(path.c_str()) == 0; }

bool remove_file(const std::string& path) { return !holds_nul(path) && ::unlink(path.c_str()) == 0; }

std::string temporary_folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

std::string make_temporary_file(const std::string& folder, const std::string& prefix) {
    static const char kSuffix[] = ".tmp";
    std::string name = folder;
    if (!name.empty() && name.back() != '/') name += '/';
    name += prefix + "XXXXXX" + kSuffix;
    if (holds_nul(name)) return "";
    // The suffix length is sizeof less the closing NUL, that is 4, so mkstemps rewrites in place
    // the six X's just before ".tmp".
    int fd = ::mkstemps(&name[0], sizeof kSuffix - 1);
    if (fd < 0) return "";
    ::close(fd);
    return name;
}

}  // namespace zvb
