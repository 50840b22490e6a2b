// Directory listings over opendir/readdir, fnmatch and fstatat.
#include "platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/c_names.h"

namespace zvb {

namespace {

// On any stat failure the entry keeps its defaults (File, size 0). A link to a file stays a Link
// but takes its target's size and time; a dangling link keeps its own stat.
void fill_details(int dir_fd, DirectoryEntry& e) {
    struct stat st;
    if (::fstatat(dir_fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    bool link = S_ISLNK(st.st_mode);
    struct stat target;
    if (link && ::fstatat(dir_fd, e.name.c_str(), &target, 0) == 0) st = target;  // a dangling link stays itself
    bool dir = S_ISDIR(st.st_mode);
    e.kind = dir ? DirectoryEntry::Kind::Directory : link ? DirectoryEntry::Kind::Link : DirectoryEntry::Kind::File;
    e.size = dir ? 0 : static_cast<int64_t>(st.st_size);
    e.mtime = static_cast<int64_t>(st.st_mtime);
    e.readonly = ::faccessat(dir_fd, e.name.c_str(), W_OK, 0) != 0;
    e.hidden = e.name[0] == '.';
}

}  // namespace

std::vector<DirectoryEntry> list_directory(const std::string& pattern, bool details) {
    std::vector<DirectoryEntry> out;
    size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : pattern.substr(0, slash);
    std::string name_pattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (slash != std::string::npos && name_pattern.empty()) name_pattern = "*";  // "folder/": its entries
    if (name_pattern.empty() || holds_nul(pattern)) return out;

    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (struct dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        // With no flags, "*" also matches a leading dot, so hidden entries match too.
        if (::fnmatch(name_pattern.c_str(), name.c_str(), 0) != 0) continue;
        DirectoryEntry e;
        e.name = std::move(name);
        out.push_back(std::move(e));
    }
    // Sorting by std::string's operator< gives the bytewise order.
    std::sort(out.begin(), out.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    // Names are stat'ed relative to the still-open directory, so this must come before closedir.
    if (details)
        for (auto& e : out) fill_details(::dirfd(dir), e);
    ::closedir(dir);
    return out;
}

}  // namespace zvb
