// Foreign function calls: `DECLARE FUNCTION|SUB NAME LIB "lib" [ALIAS "sym"] (...)`
// compiles to a call of __FFI_DECLARE, which records the declaration and binds a
// builtin of the declared name. Calling it loads the library on first use, finds the
// exported procedure and calls it through libffi.
//
// Parameter kinds, by the type text: "RETURN" passes an output buffer (the argument
// only gives its size) whose text comes back in the result; "STRING" passes a pointer
// to the argument's NUL-terminated display text; "DOUBLE" passes a C double; any
// other type a 64-bit integer word. A return type "DOUBLE" reads a C double result;
// any other reads a 64-bit integer.
//
// The declarations and the loaded libraries are process-wide: a declaration made in
// one machine redirects the calls of every machine that bound the same name. Both
// tables are guarded by one mutex; the foreign call itself runs unlocked on the
// calling machine's thread. Libraries are never unloaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_api.h"

namespace zvb {

struct VM;

// One declared foreign function.
struct FfiDecl {
    std::string name;                      // as passed to __FFI_DECLARE
    std::string library;                   // as written after LIB
    std::string alias;                     // the exported symbol
    std::vector<std::string> param_types;  // one type text per parameter
    std::string return_type;
    void* procedure = nullptr;  // resolved by the first call; a new declaration starts null
};

// A declaration may have at most this many parameters, so a call's argument storage
// is a fixed block on the stack.
constexpr size_t kFfiMaxParams = 8;
// Output buffer sizes: the default when the argument gives none, and the cap that
// keeps a stray size from allocating without bound.
constexpr int64_t kFfiDefaultBufferSize = 0x10000;  // 64 KiB
constexpr int64_t kFfiMaxBufferSize = 0x4000000;    // 64 MiB

// Binds __FFI_DECLARE (no argument counts). Host machines have it (api/native_setup.h); the
// machines of ASYNC tasks do not.
void register_ffi_declare(VM& vm);

// __FFI_DECLARE(name, library, alias, [types], [names], return type): records the
// declaration under the upper-cased name and binds a builtin under the name as
// written and under the upper-cased name. Fewer than six arguments: error 23.
Value bi___ffi_declare(VM& vm, Args args);

// Calls the declaration stored under `key` (upper-cased name); error 22 when none is.
Value ffi_call_by_name(const std::string& key, const std::vector<Value>& args);

// Resolves the procedure when needed, converts the arguments, calls it and converts
// the result. Errors 99: library not loadable, symbol not found, too many parameters.
Value ffi_invoke(FfiDecl& decl, const std::vector<Value>& args);

// The library's handle, loaded on first use and cached under its lower-cased name.
// A failed load is not cached. Error 99 "Cannot load library: NAME (loader text)".
void* ffi_load_library(const std::string& name);

// The file names tried for a library: a name with a path separator or a library
// suffix as it is; otherwise as it is, then "lib" NAME ".so", then NAME ".so".
std::vector<std::string> ffi_library_candidates(const std::string& name);

// Whether `text` ends with `suffix`, comparing bytes after the C library's lower-casing.
bool ends_with_icase(std::string_view text, std::string_view suffix);

// A copy with every byte passed through the C library's upper-casing.
std::string str_upper_copy(std::string_view text);

}  // namespace zvb
