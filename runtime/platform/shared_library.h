// Loading shared libraries and finding their exported symbols, over the C library's
// dynamic loader (dlopen, dlsym, dlerror).
//
// Libraries open with every symbol bound at once and none made visible to later
// loads. An empty file name opens nothing (the loader would give the program itself).
// The error text is the loader's own and belongs to the calling thread: it describes
// the last failure of this thread.
#pragma once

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

// The absolute directory of the loaded file (library or program) that holds the code
// at `address`, without a final "/"; "" when the loader cannot tell.
std::string shared_library_dir_of(const void* address);

}  // namespace zvb
