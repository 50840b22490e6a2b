// Loading shared libraries and finding their exported symbols, over the C library's
// dynamic loader (dlopen, dlsym, dlerror).
//
// Libraries open with every symbol bound at once and none made visible to later
// loads. An empty file name opens nothing (the loader would give the program itself).
// The error text is the loader's own and belongs to the calling thread: it describes
// the last failure of this thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace zvb {

// Opens the library file (a name without "/" is searched for as the loader searches);
// null when it cannot be loaded.
void* shared_library_open(const std::string& file_name);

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

// The absolute directory of the loaded file (library or program) that holds the code
// at `address`, without a final "/"; "" when the loader cannot tell.
std::string shared_library_dir_of(const void* address);

}  // namespace zvb
