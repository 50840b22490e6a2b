// Foreign function calls: the declaration table, the library cache, and the call
// through libffi. Leans on the builtin registration (binding declared names), the
// value conversions (argument words and display texts) and the platform's shared
// library loader. libffi itself opens on the first foreign call, not at every start.
#include "engine/foreign_calls.h"

#include <ffi.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/builtin_registration.h"
#include "platform/shared_library.h"

namespace zvb {

namespace {

// What the calls take from libffi.
struct Libffi {
    decltype(&::ffi_prep_cif) prep_cif = nullptr;
    decltype(&::ffi_call) call = nullptr;
    ffi_type* type_double = nullptr;
    ffi_type* type_pointer = nullptr;
    ffi_type* type_sint64 = nullptr;
    ffi_type* type_void = nullptr;
};

std::string open_libffi(Libffi& lib) {
    void* handle = shared_library_open(ZVB_LIBFFI_LIBRARY);
    if (!handle) return shared_library_last_error();
    std::string why_not;
    if (shared_library_find(handle, ZVB_SYMBOL_TEXT(ffi_prep_cif), lib.prep_cif, why_not) &&
        shared_library_find(handle, ZVB_SYMBOL_TEXT(ffi_call), lib.call, why_not) &&
        shared_library_find(handle, ZVB_SYMBOL_TEXT(ffi_type_double), lib.type_double, why_not) &&
        shared_library_find(handle, ZVB_SYMBOL_TEXT(ffi_type_pointer), lib.type_pointer, why_not) &&
        shared_library_find(handle, ZVB_SYMBOL_TEXT(ffi_type_sint64), lib.type_sint64, why_not))
        shared_library_find(handle, ZVB_SYMBOL_TEXT(ffi_type_void), lib.type_void, why_not);
    return why_not;
}

// The library, opened by the first foreign call; error 99 when it cannot be.
const Libffi& libffi() {
    // Never destroyed: a detached task thread may still call while the process exits.
    static auto& library = *new LibraryOnFirstUse<Libffi>(open_libffi);
    std::string why_not;
    const Libffi* lib = library.get(why_not);
    if (!lib) throw zvError(kErrRuntime, "FFI: cannot load the foreign call library: " + why_not);
    return *lib;
}

// The process-wide declarations and loaded libraries. Machines on several threads may
// declare and call at once, so one mutex guards both maps and every declaration's
// `procedure`. A declaration is never changed once stored: declaring again stores a
// fresh one, so a call still running on the old one reads consistent fields.
struct FfiState {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<FfiDecl>> ffi_decl_table;  // by upper-cased name
    std::unordered_map<std::string, void*> ffi_library_cache;                 // by lower-cased name
};

// Created on first use and never destroyed: machines on other threads may still call
// while the process exits.
FfiState& ffi_state() {
    static FfiState* state = new FfiState();
    return *state;
}

std::string str_lower_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Loads or finds the library; the caller holds the state's mutex.
void* load_library_locked(FfiState& state, const std::string& name) {
    std::string key = str_lower_copy(name);
    auto cached = state.ffi_library_cache.find(key);
    if (cached != state.ffi_library_cache.end()) return cached->second;
    std::string error;
    for (const std::string& candidate : ffi_library_candidates(name)) {
        if (void* handle = shared_library_open(candidate)) {
            state.ffi_library_cache.emplace(std::move(key), handle);
            return handle;
        }
        error = shared_library_last_error();
    }
    std::string message = "Cannot load library: " + name_in_message(name);
    if (!error.empty()) message += " (" + error + ")";
    throw zvError(kErrRuntime, message);
}

void* resolve_procedure(FfiDecl& decl) {
    FfiState& state = ffi_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!decl.procedure) {
        void* library = load_library_locked(state, decl.library);
        void* procedure = shared_library_symbol(library, decl.alias);
        if (!procedure)
            throw zvError(kErrRuntime, "FFI: function '" + name_in_message(decl.alias) + "' not found in " +
                                          name_in_message(decl.library));
        decl.procedure = procedure;
    }
    return decl.procedure;
}

enum class ParamKind { Word, Text, Output, Real };

ParamKind param_kind(const std::string& type) {
    if (type == "RETURN") return ParamKind::Output;
    if (type == "STRING") return ParamKind::Text;
    if (type == "DOUBLE") return ParamKind::Real;
    return ParamKind::Word;
}

size_t output_buffer_size(const std::vector<Value>& args, size_t i) {
    int64_t requested = i < args.size() ? value_to_int64(args[i]) : 0;
    if (requested <= 0) return static_cast<size_t>(kFfiDefaultBufferSize);
    return static_cast<size_t>(std::min(requested, kFfiMaxBufferSize));
}

// The buffer's bytes up to its first zero byte, or all of them when it has none.
Value buffer_text(const std::vector<char>& buffer) {
    auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return value_from_string(std::string(buffer.begin(), end));
}

// The storage of one call: each parameter's libffi type and the address of its value,
// and what those addresses point at, alive until the result is built.
struct CallFrame {
    ffi_type* types[kFfiMaxParams];
    void* values[kFfiMaxParams];
    int64_t words[kFfiMaxParams];
    double reals[kFfiMaxParams];
    void* pointers[kFfiMaxParams];
    std::string texts[kFfiMaxParams];
    std::vector<char> buffers[kFfiMaxParams];
};

void bind_param(const Libffi& ffi, CallFrame& frame, size_t i, const std::string& type,
                const std::vector<Value>& args) {
    const Value* arg = i < args.size() ? &args[i] : nullptr;
    switch (param_kind(type)) {
        case ParamKind::Output:
            frame.buffers[i].assign(output_buffer_size(args, i), '\0');
            frame.pointers[i] = frame.buffers[i].data();
            frame.types[i] = ffi.type_pointer;
            frame.values[i] = &frame.pointers[i];
            return;
        case ParamKind::Text:
            if (arg) frame.texts[i] = value_to_string(*arg);
            frame.pointers[i] = arg ? frame.texts[i].data() : nullptr;
            frame.types[i] = ffi.type_pointer;
            frame.values[i] = &frame.pointers[i];
            return;
        case ParamKind::Real:
            frame.reals[i] = arg ? value_to_double(*arg) : 0.0;
            frame.types[i] = ffi.type_double;
            frame.values[i] = &frame.reals[i];
            return;
        case ParamKind::Word:
            frame.words[i] = arg ? value_to_int64(*arg) : 0;
            frame.types[i] = ffi.type_sint64;
            frame.values[i] = &frame.words[i];
            return;
    }
}

}  // namespace

bool ends_with_icase(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    return str_lower_copy(text.substr(text.size() - suffix.size())) == str_lower_copy(suffix);
}

std::string str_upper_copy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> ffi_library_candidates(const std::string& name) {
    bool as_written = name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                      ends_with_icase(name, ".dll") || ends_with_icase(name, ".so") ||
                      ends_with_icase(name, ".dylib");
    if (as_written) return {name};
    return {name, "lib" + name + ".so", name + ".so"};
}

void* ffi_load_library(const std::string& name) {
    FfiState& state = ffi_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    return load_library_locked(state, name);
}

Value ffi_invoke(FfiDecl& decl, const std::vector<Value>& args) {
    void* procedure = resolve_procedure(decl);
    const size_t count = decl.param_types.size();
    if (count > kFfiMaxParams) throw zvError(kErrRuntime, "FFI: too many parameters (max 8)");

    const Libffi& ffi = libffi();
    CallFrame frame;
    bool has_output = false;
    for (size_t i = 0; i < count; ++i) {
        bind_param(ffi, frame, i, decl.param_types[i], args);
        has_output = has_output || param_kind(decl.param_types[i]) == ParamKind::Output;
    }

    // A procedure declared VOID is called as returning nothing, so no stale register
    // is read as its result; the result word is then 0.
    const bool returns_real = decl.return_type == "DOUBLE";
    ffi_type* return_type = returns_real ? ffi.type_double
                            : decl.return_type == "VOID" ? ffi.type_void
                                                         : ffi.type_sint64;
    ffi_cif cif;
    if (ffi.prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), return_type, frame.types) != FFI_OK)
        throw zvError(kErrRuntime, "FFI: cannot prepare the call of '" + decl.alias + "'");
    union {
        ffi_arg word;
        double real;
    } result;
    result.word = 0;
    ffi.call(&cif, FFI_FN(procedure), &result, frame.values);

    const auto word = static_cast<int64_t>(result.word);
    Value value = returns_real ? value_from_double(result.real) : value_from_int64(word);
    if (has_output || decl.return_type == "ARRAY") {
        std::vector<Value> items{std::move(value)};
        for (size_t i = 0; i < count; ++i)
            if (param_kind(decl.param_types[i]) == ParamKind::Output) items.push_back(buffer_text(frame.buffers[i]));
        return value_new_array(std::move(items));
    }
    if (decl.return_type == "STRING") {
        const char* text = reinterpret_cast<const char*>(static_cast<intptr_t>(word));
        return value_from_string(text ? text : "");
    }
    if (decl.return_type == "VOID") return value_none();
    return value;
}

Value ffi_call_by_name(const std::string& key, const std::vector<Value>& args) {
    std::shared_ptr<FfiDecl> decl;
    {
        FfiState& state = ffi_state();
        std::lock_guard<std::mutex> lock(state.mutex);
        auto it = state.ffi_decl_table.find(key);
        if (it != state.ffi_decl_table.end()) decl = it->second;
    }
    if (!decl) throw zvError(kErrUndefinedFunction, "FFI function not declared: " + key);
    return ffi_invoke(*decl, args);
}

Value bi___ffi_declare(VM& vm, Args args) {
    auto decl = std::make_shared<FfiDecl>();
    decl->name = std::string(args.str(0));
    decl->library = std::string(args.str(1));
    decl->alias = std::string(args.str(2));
    for (const Value& type : value_as_array(args[3])->items) decl->param_types.emplace_back(value_text(type));
    decl->return_type = std::string(args.str(5));

    const std::string name = decl->name;
    const std::string key = str_upper_copy(name);
    // A declared name is a builtin, found before any function of that name: a function
    // the machine already has (the parser refuses the pair in one program; text run
    // later by EXECUTE may still declare one) would never be called again.
    if (vm_has_user_function(vm, key) || vm_has_user_function(vm, name))
        throw zvError(kErrRuntime, "DECLARE " + key + ": the program defines a FUNCTION or SUB of that name, "
                                   "which the foreign function would hide; give one of them another name");
    {
        FfiState& state = ffi_state();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.ffi_decl_table[key] = std::move(decl);
    }
    BuiltinFn call = builtin_from_host(
        name, [key](VM&, const std::vector<Value>& call_args) { return ffi_call_by_name(key, call_args); });
    define_native(vm, name, call);
    if (key != name) define_native(vm, key, call);
    return value_none();
}

void register_ffi_declare(VM& vm) {
    static const BuiltinRow row{"__FFI_DECLARE", 6, 6, bi___ffi_declare};
    define_native(vm, row.name, builtin_from_row(row));
}

}  // namespace zvb
