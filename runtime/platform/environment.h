// The process environment and locale. The C library's environment is not safe
// against a reader and a writer at once, so every read, write and process start goes
// through one process-wide lock.
#pragma once

#include <mutex>
#include <string>

namespace zvb {

// Held while a child process is started, so it copies a consistent environment.
std::unique_lock<std::mutex> environment_lock();

// The variable's value, or "" when it is not set.
std::string environment_get(const std::string& name);
// Sets the variable (also to the empty text); a name that is empty or holds "=" or
// a NUL is ignored. A change of TZ takes effect for the next date conversion.
void environment_set(const std::string& name, const std::string& value);
void environment_unset(const std::string& name);

// Sets the process locale for every category, trying NAME.UTF-8 and NAME.utf8 after
// a plain NAME without "." that the system does not know, and installs it as the C++
// global and standard-output locale. Numbers keep the classic format: the numeric
// category stays "C" in both, so reading and printing numbers never depends on it.
void set_process_locale(const std::string& name);

}  // namespace zvb
