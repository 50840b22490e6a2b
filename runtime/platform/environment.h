// The process environment and locale.
//
// The C library reads the environment without a lock from many places a program cannot
// see (its time conversions read TZ, setlocale reads LANG, and so do the libraries
// below us), while a change through the C library's setenv may free the array those
// readers are walking. So the environment is changed here only, in a way that never
// frees anything a reader may hold: the array of entries is our own, an entry is
// replaced or added by one atomic store into it, a removed entry becomes an empty text
// in its slot (no name matches it), and a full array is copied into a larger one that
// is then installed, the old one kept. Every reader, ours or a library's, is therefore
// safe beside a change from any thread, without a lock, and sees each variable either
// before or after the change. The price: every text ever set stays in memory for the
// life of the process (a text set twice is kept once), as the C library's own setenv
// keeps them, and the arrays outgrown stay too (together less than the largest).
#pragma once

#include <string>
#include <vector>

namespace zvb {

// The variable's value, or "" when it is not set.
std::string environment_get(const std::string& name);
// Sets the variable (also to the empty text); a name that is empty or holds "=" or
// a NUL is ignored. A change of TZ takes effect for the next date conversion.
void environment_set(const std::string& name, const std::string& value);
void environment_unset(const std::string& name);

// The environment's entries ("NAME=value") and a closing null, for a child process:
// a consistent copy, whose texts stay valid for the life of the process.
std::vector<char*> environment_for_child();

// Sets the process locale for every category, trying NAME.UTF-8 and NAME.utf8 after
// a plain NAME without "." that the system does not know, and installs it as the C++
// global and standard-output locale. Numbers keep the classic format: the numeric
// category stays "C" in both, so reading and printing numbers never depends on it.
void set_process_locale(const std::string& name);

}  // namespace zvb
