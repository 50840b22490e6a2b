// Listing the entries of a directory that match a pattern, over opendir/readdir and
// fnmatch. The pattern's last component holds the wildcards ("*", "?", "[...]"); what
// comes before its last "/" names the folder to list (the current directory when
// there is no "/"), and a pattern that ends in "/" lists every entry of its folder.
// Entries come sorted by name, bytewise, without "." and "..".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvb {

struct DirectoryEntry {
    enum class Kind { File, Directory, Link };
    std::string name;
    int64_t size = 0;   // bytes; 0 for a directory
    Kind kind = Kind::File;  // a link to a directory is a Directory
    int64_t mtime = 0;  // seconds since 1970-01-01 UTC
    bool readonly = false;
    bool hidden = false;
};

// The matching entries; empty when nothing matches or the folder cannot be read.
// Without `details` only the names are filled in.
std::vector<DirectoryEntry> list_directory(const std::string& pattern, bool details);

}  // namespace zvb
