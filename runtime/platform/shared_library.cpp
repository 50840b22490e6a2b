// Shared libraries through dlopen, dlsym and dlerror; the look at a library file
// before the loader maps it; the runtime's own folder, fixed when it is loaded.
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/c_names.h"
namespace zvb {

namespace {

// The loader's text of this thread's last failure.
thread_local std::string last_error;

void keep_loader_error() {
    const char* text = dlerror();
    last_error = text ? text : "";
}

// Exactly `size` bytes at `offset`; false on a short read or an error.
bool read_at(int fd, void* into, size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, offset);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// The byte just past `count` entries of `entry` bytes from `offset`; the largest
// number when that overflows.
uint64_t end_of(uint64_t offset, uint64_t count, uint64_t entry) {
    uint64_t bytes = 0, end = 0;
    if (__builtin_mul_overflow(count, entry, &bytes) || __builtin_add_overflow(offset, bytes, &end))
        return UINT64_MAX;
    return end;
}

// How many bytes the headers of the ELF file open on fd describe: the end of its
// program and section header tables and of every segment's bytes in the file; 0 when
// it is no ELF file of this machine's kind (which the loader refuses by itself).
uint64_t described_size(int fd, uint64_t file_size) {
    ElfW(Ehdr) header;
    if (file_size < sizeof header || !read_at(fd, &header, sizeof header, 0)) return 0;
    const bool ours = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                      header.e_ident[EI_CLASS] == (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) &&
                      header.e_ident[EI_DATA] ==
                          (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB) &&
                      header.e_phentsize == sizeof(ElfW(Phdr));
    if (!ours) return 0;
    uint64_t needed = end_of(header.e_phoff, header.e_phnum, sizeof(ElfW(Phdr)));
    // With e_shnum 0 and a table, the count lies in the table's first entry.
    if (header.e_shoff != 0)
        needed = std::max(needed, end_of(header.e_shoff, header.e_shnum == 0 ? 1 : header.e_shnum, header.e_shentsize));
    if (needed > file_size) return needed;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!segments.empty() &&
        !read_at(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), static_cast<off_t>(header.e_phoff)))
        return UINT64_MAX;
    for (const ElfW(Phdr)& segment : segments) needed = std::max(needed, end_of(segment.p_offset, 1, segment.p_filesz));
    return needed;
}

// Fixed when the file holding this code is loaded (see runtime_library_dir): its name
// as an absolute path, "" when the loader could not tell it or it is too long.
char g_runtime_file[PATH_MAX];

// Runs when the loader loads the file holding this code, before anything can change
// the working directory, which a relative name the loader opened it by is relative to.
__attribute__((constructor)) void fix_runtime_file() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&fix_runtime_file), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        !map || !map->l_name)
        return;
    // The program itself has no name in its link map; the system names it for us.
    const char* name = *map->l_name ? map->l_name : "/proc/self/exe";
    char joined[PATH_MAX];
    if (name[0] != '/') {
        if (!::getcwd(joined, sizeof joined)) return;
        const size_t used = std::strlen(joined);
        if (used + 1 + std::strlen(name) >= sizeof joined) return;
        joined[used] = '/';
        std::strcpy(joined + used + 1, name);
        name = joined;
    }
    if (std::strlen(name) < sizeof g_runtime_file) std::strcpy(g_runtime_file, name);
}

// The directory of a file's name after links are resolved; "" when it cannot be
// resolved.
std::string resolved_dir(const char* file) {
    char resolved[PATH_MAX];
    if (!realpath(file, resolved)) return std::string();
    std::string path(resolved);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string shared_library_file_problem(const std::string& path) {
    // Looked at before it is opened, so a device it names is not opened (opening some
    // has effects); a FIFO swapped in meanwhile does not hold the open.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "";  // the loader says why with its own text
    if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string problem;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = path + ": not a regular file";
    } else {
        const auto size = static_cast<uint64_t>(st.st_size);
        const uint64_t needed = described_size(fd, size);
        if (needed > size)
            problem = path + ": file too short: its headers describe " +
                      (needed == UINT64_MAX ? std::string("more bytes than it can hold")
                                            : std::to_string(needed) + " bytes") +
                      ", it holds " + std::to_string(size);
    }
    ::close(fd);
    return problem;
}

void* shared_library_open(const std::string& file_name) {
    // The loader opens the program itself for an empty name; that is no library file.
    if (file_name.empty()) {
        last_error = "empty library file name";
        return nullptr;
    }
    if (holds_nul(file_name)) {
        last_error = "library file name holds a NUL byte";
        return nullptr;
    }
    if (file_name.find('/') != std::string::npos) {
        std::string problem = shared_library_file_problem(file_name);
        if (!problem.empty()) {
            last_error = std::move(problem);
            return nullptr;
        }
    }
    void* library = dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) keep_loader_error();
    return library;
}

void shared_library_close(void* library) { dlclose(library); }

void* shared_library_symbol(void* library, const std::string& symbol) {
    if (holds_nul(symbol)) {
        last_error = "symbol name holds a NUL byte";
        return nullptr;
    }
    void* address = dlsym(library, symbol.c_str());
    if (!address) keep_loader_error();
    return address;
}

std::string shared_library_last_error() { return last_error; }

std::string runtime_library_dir() { return g_runtime_file[0] ? resolved_dir(g_runtime_file) : std::string(); }

}  // namespace zvb
