// Questions and single changes about one file or directory, over POSIX calls: its
// status (stat/lstat), the process's current directory (getcwd/chdir), creating and
// removing directories (mkdir/rmdir), deleting files (unlink, which never removes a
// directory) and creating a temporary file (mkstemps).
//
// Paths are handed to the system exactly as given. "Hidden" means a name that begins
// with "."; "read-only" means the calling process may not write the file.
#pragma once

#include <cstdint>
#include <string>

namespace zvb {

struct FileStatus {
    bool exists = false;
    bool is_dir = false;
    bool readonly = false;
    bool hidden = false;
    int64_t size = 0;   // bytes; 0 for a directory
    int64_t mtime = 0;  // last modification, seconds since 1970-01-01 UTC
};

// The status of the path, following links; `exists` false when it cannot be read.
FileStatus file_status(const std::string& path);

// Seconds since the epoch as UTC "YYYY-MM-DD hh:mm:ss".
std::string utc_time_text(int64_t seconds);

// The process's current directory, "" when it cannot be read.
std::string current_directory();
bool change_directory(const std::string& path);

// True when the directory was made or a file or directory of that name exists.
bool make_directory(const std::string& path);
bool remove_directory(const std::string& path);
// Deletes a file (or a link); false for a directory or a missing file.
bool remove_file(const std::string& path);

// The folder for temporary files: $TMPDIR when set and not empty, else "/tmp".
std::string temporary_folder();
// Creates a new empty file, "<folder>/<prefix>XXXXXX.tmp" with a unique random part,
// readable and writable by the owner only, and returns its path; "" when it cannot be
// made. The file stays, so the name is reserved for the caller.
std::string make_temporary_file(const std::string& folder, const std::string& prefix);

}  // namespace zvb
