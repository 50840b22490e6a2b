// File contents over POSIX descriptors: whole-file reads, replacing writes through a
// file renamed into place, and in-place appends.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/c_names.h"
#include "platform/standard_input.h"

namespace zvb {

namespace {

bool write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Creates a new file of a fresh name beginning with `stem`, the way an ordinary
// create does (mode 0666 less the umask), refusing any name that already exists.
int create_unique(const std::string& stem, std::string& name) {
    static std::atomic<uint64_t> counter{std::random_device{}() ^ (uint64_t(std::random_device{}()) << 32)};
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t n = counter.fetch_add(0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
        char suffix[24];
        snprintf(suffix, sizeof suffix, ".%012llx", static_cast<unsigned long long>(n >> 16));
        name = stem + suffix;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Truncates the file and writes it anew, for what cannot be replaced by a rename.
bool write_in_place(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes);
    return ::close(fd) == 0 && ok;
}

// Whether a failure to make or rename the new file comes from the folder's rights
// (a folder the caller may not write, a sticky folder holding another's file) rather
// than from the write itself: the file may still be writable where it is.
bool denied(int error) { return error == EACCES || error == EPERM; }

// The file a write to `path` should replace: the target of a link, else the path.
std::string write_target(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

}  // namespace

FileReadResult read_whole_file(const std::string& path, std::string& out) {
    out.clear();
    if (names_standard_input(path)) return stdin_read_rest(out) ? FileReadResult::Ok : FileReadResult::ReadFailed;
    int fd = open_for_reading(path);
    if (fd < 0) return FileReadResult::OpenFailed;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        long n = read_some(fd, buffer, sizeof buffer);
        if (n < 0) {
            close_file(fd);
            out.clear();
            return FileReadResult::ReadFailed;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    close_file(fd);
    return FileReadResult::Ok;
}

bool read_regular_file(const std::string& path, size_t limit, std::string& out, std::string& error) {
    out.clear();
    auto refuse = [&](std::string why) {
        out.clear();
        out.shrink_to_fit();
        error = std::move(why);
        return false;
    };
    const auto too_large = [limit] { return "larger than " + std::to_string(limit) + " bytes"; };
    struct stat st;
    if (holds_nul(path)) return refuse(std::strerror(ENOENT));
    if (::stat(path.c_str(), &st) != 0) return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
    if (names_standard_input(path)) {
        if (!stdin_read_rest(out, limit)) return refuse(std::strerror(errno));
        return out.size() > limit ? refuse(too_large()) : true;
    }
    // Without O_NONBLOCK a FIFO put in the file's place meanwhile would hold the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("not a regular file");
    }
    if (static_cast<uintmax_t>(st.st_size) > limit) {
        ::close(fd);
        return refuse(too_large());
    }
    out.reserve(static_cast<size_t>(st.st_size));
    // One byte past the limit tells a file that grew too long from one that ends there.
    char buffer[65536];
    for (;;) {
        const size_t room = limit - std::min(limit, out.size());
        const long n = read_some(fd, buffer, std::min(sizeof buffer, room + 1));
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return refuse(std::strerror(e));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > limit) {
            ::close(fd);
            return refuse(too_large());
        }
    }
    ::close(fd);
    return true;
}

bool replace_file(const std::string& path, std::string_view bytes) {
    if (path.empty() || holds_nul(path)) return false;
    const std::string target = write_target(path);
    struct stat old;
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && (S_ISDIR(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;
    // A device, a pipe or a socket is written in place; renaming a file over it would
    // put a plain file where the device was.
    if (existed && !S_ISREG(old.st_mode)) return write_in_place(target, bytes);

    // The new file is a hidden name beside the target, cut short so that the name with
    // its suffix stays within the system's limit for one component.
    constexpr size_t kStemLength = 200;
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string stem = folder + "." + target.substr(folder.size(), kStemLength);
    std::string temp;
    int fd = create_unique(stem, temp);
    if (fd < 0) return existed && denied(errno) ? write_in_place(target, bytes) : false;
    bool ok = write_all(fd, bytes);
    if (ok && existed) {
        (void)::fchown(fd, old.st_uid, old.st_gid);  // only a privileged writer can keep another owner
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    if (ok) ok = ::fdatasync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), target.c_str()) == 0) return true;
    int error = errno;
    ::unlink(temp.c_str());
    return denied(error) ? write_in_place(target, bytes) : false;
}

bool append_file(const std::string& path, std::string_view bytes) {
    if (path.empty() || holds_nul(path)) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !write_all(fd, bytes)) {
        if (S_ISREG(st.st_mode)) (void)::ftruncate(fd, st.st_size);
        ok = false;
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

int open_for_reading(const std::string& path) {
    if (path.empty() || holds_nul(path)) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

long read_some(int fd, char* buffer, size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

long read_at(int fd, char* buffer, size_t size, int64_t offset) {
    for (;;) {
        ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

bool rewind_file(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

void close_file(int fd) {
    if (fd >= 0) ::close(fd);
}

namespace {

FileIdentity identity_of(const struct stat& st) {
    FileIdentity id;
    id.regular = S_ISREG(st.st_mode);
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    return id;
}

}  // namespace

bool identify_open_file(int fd, FileIdentity& out) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    out = identity_of(st);
    return true;
}

bool identify_path(const std::string& path, FileIdentity& out) {
    struct stat st;
    if (path.empty() || holds_nul(path) || ::stat(path.c_str(), &st) != 0) return false;
    out = identity_of(st);
    return true;
}

}  // namespace zvb
