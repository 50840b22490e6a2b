// Loading shared libraries and finding their exported symbols, over the C library's
// dynamic loader (dlopen, dlsym, dlerror).
//
// Libraries open with every symbol bound at once and none made visible to later
// loads. An empty file name opens nothing (the loader would give the program itself).
// A library named by a path is looked at before the loader maps it: the loader maps
// segments as its headers describe them, and touching a page that lies past the end of
// a cut file (one copied short, a disk that filled) ends the process with SIGBUS, so
// such a file is refused first (shared_library_file_problem). A name without "/" is the
// loader's to search for, among the system's own libraries; it is not looked at.
// The error text is the loader's own, or the check's, and belongs to the calling
// thread: it describes the last failure of this thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace zvb {

// Opens the library file (a name without "/" is searched for as the loader searches);
// null when it cannot be loaded.
void* shared_library_open(const std::string& file_name);

// Why the library file at `path` must not be handed to the loader, "" when it may: a
// file that is not regular (a FIFO would hold the loader's open, a device never ends),
// or an ELF file of this machine's kind too short for what its headers describe (its
// program or section header table, or a segment's bytes, past the file's end). A file
// that cannot be opened, or is no such ELF file at all, is left to the loader, which
// refuses it with its own text before mapping anything. The file may still change
// between this look and the loader's; that race is not guarded against.
std::string shared_library_file_problem(const std::string& path);

// Closes a library opened by shared_library_open.
void shared_library_close(void* library);

// The address of an exported symbol, or null when the library has none of that name.
void* shared_library_symbol(void* library, const std::string& symbol);

// The text of this thread's last loader failure, "" when there is none.
std::string shared_library_last_error();

// The name of a symbol as the loader knows it, after the macros of the library's
// header (PCRE2 maps pcre2_compile to pcre2_compile_8, for one).
#define ZVB_SYMBOL_TEXT(name) ZVB_SYMBOL_TEXT_(name)
#define ZVB_SYMBOL_TEXT_(name) #name

// Looks a symbol up into a typed slot (a function or data pointer); false, with the
// loader's text in `why_not`, when the library has none of that name.
template <typename Pointer>
bool shared_library_find(void* library, const char* name, Pointer& slot, std::string& why_not) {
    slot = reinterpret_cast<Pointer>(shared_library_symbol(library, name));
    if (!slot) why_not = shared_library_last_error();
    return slot != nullptr;
}

// A system library that the runtime opens on first use rather than at every start
// (each library loaded costs every start its share), as a table of what it takes from
// it. `fill` opens the library, for the process's life, and fills a table: "" when it
// could, else why not. The first caller of any thread fills it; a failed fill is tried
// again by the next call.
template <typename Table>
class LibraryOnFirstUse {
public:
    using Fill = std::string (*)(Table&);
    explicit LibraryOnFirstUse(Fill fill) : fill_(fill) {}

    // The table, or null with `why_not` set.
    const Table* get(std::string& why_not) {
        if (ready_.load(std::memory_order_acquire)) return &table_;
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ready_.load(std::memory_order_relaxed)) {
            Table filled{};
            why_not = fill_(filled);
            if (!why_not.empty()) return nullptr;
            table_ = filled;
            ready_.store(true, std::memory_order_release);
        }
        return &table_;
    }

private:
    Fill fill_;
    std::mutex mutex_;
    std::atomic<bool> ready_{false};
    Table table_{};
};

// The absolute directory of the file that holds the runtime's code (libzvbrt.so, or a
// program linking the runtime's objects), without a final "/"; "" when the loader
// cannot tell. The file's name is fixed as an absolute path when that file is loaded,
// so a program that changes its working directory before asking still gets its own
// runtime's folder, also when the runtime was loaded by a relative name
// (LD_LIBRARY_PATH=lib, dlopen("lib/libzvbrt.so")).
std::string runtime_library_dir();

}  // namespace zvb
