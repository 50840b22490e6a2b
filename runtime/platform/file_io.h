// Reading and writing file contents over POSIX descriptors.
//
// Whole files are read to their real end, whatever their size said when they were
// opened, so a file that shrinks meanwhile never yields filler bytes; a directory does
// not open. A whole file is replaced by writing a new file beside it and renaming it
// over the old one once every byte is written, so a failed write (a full disk, a
// file-size limit) leaves the old file as it was. Appending writes in place, at the
// end, so a reader following the file sees the new bytes; a failed append is cut back
// to the old length. A name of standard input (/dev/stdin...) is read from where its
// other readers have got to, through their shared buffer (platform/standard_input.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/export.h"

namespace zvb {

enum class FileReadResult { Ok, OpenFailed, ReadFailed };

// Every byte of the file into `out`.
FileReadResult read_whole_file(const std::string& path, std::string& out);

// The whole content of a regular file of at most `limit` bytes, for the loaders of
// files that a program names as media (maps, images, fonts, sounds), which hand what
// they read to decoders that trust it. Anything else is refused before a byte is read:
// a FIFO (whose open would wait for a writer), a device (/dev/zero never ends), a
// directory, a file longer than the limit (also one that grows past it while read).
// The path is looked at before it is opened, so a device it names is not opened
// (opening some has effects); one swapped in between the look and the open is opened,
// without waiting, and then refused when the opened descriptor is checked again. False
// with the reason in `error`: the system's text for a
// failed open or read, "not a regular file" or "larger than N bytes".
ZVB_EXPORT bool read_regular_file(const std::string& path, size_t limit, std::string& out, std::string& error);

// The largest source file read (a program, an IMPORTed module, a file a host loads or
// reloads), through read_regular_file: the front end holds a few copies of a text
// while it compiles it, and a larger file, or one that never ends (/dev/zero, a FIFO),
// is refused before it exhausts memory.
constexpr size_t kMaxSourceFileBytes = size_t{64} << 20;
// The reason given for a source file over that limit.
inline std::string source_file_too_large() {
    return "larger than " + std::to_string(kMaxSourceFileBytes >> 20) + " MB, too large for program text";
}

// Writes `bytes` as the whole new content of the file (created when missing). A link
// is written through to its target; an existing file keeps its permissions. False when
// anything fails; the old content (or its absence) is then untouched. A file whose
// folder the caller may not change (no write right, or a sticky folder and another
// owner's file), and a device or pipe, are written in place instead, which a failure
// part-way can leave short.
bool replace_file(const std::string& path, std::string_view bytes);

// Appends `bytes` at the end of the file (created when missing). False when anything
// fails; the file then has its old length again.
bool append_file(const std::string& path, std::string_view bytes);

// A descriptor for reading the file from its start, or -1 (also for a directory).
int open_for_reading(const std::string& path);
// Up to `size` bytes; 0 at the end of the file, -1 on an error.
long read_some(int fd, char* buffer, size_t size);
// Up to `size` bytes from `offset` on, without moving the descriptor's position.
long read_at(int fd, char* buffer, size_t size, int64_t offset);
// Moves the descriptor back to the start of its file; false when it cannot (a pipe).
bool rewind_file(int fd);
void close_file(int fd);

// Which file a descriptor or a name stands for, and its length: what a follower of a
// file needs to notice it cut short or replaced under its name.
struct FileIdentity {
    bool regular = false;  // a regular file (only those have a length that means anything)
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    bool same_file(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};
// False when the system cannot say (then `out` is left as it was).
bool identify_open_file(int fd, FileIdentity& out);
// The file a name leads to, links followed as an open follows them.
bool identify_path(const std::string& path, FileIdentity& out);

}  // namespace zvb
