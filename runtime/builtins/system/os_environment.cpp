// Operating-system builtins over the platform layers (platform/shell_command,
// host_info, environment, clipboard). OS.SCREENSHOT's body is the media module's (it
// captures the desktop and writes image files); its row here loads the module on the
// first call.
//
// None raises an error of its own (but OS.SCREENSHOT when the media module cannot be
// loaded): the system's failures give fallback results ("" for texts, -1 as OS.EXEC's
// exit code, "127.0.0.1", 0.0, OS.SCREENSHOT's result codes). Texts pass to and from the system as bytes. What SETENV, SETLOCALE and
// CLIPBOARD.SET change belongs to the whole process.
//
// OS.EXEC runs its command text as written, but quotes every element of its argument
// array for the shell, so an argument always arrives as one word of data.
#include "builtins/system/os_environment.h"

#include "engine/media_module.h"
#include "platform/clipboard.h"
#include "platform/environment.h"
#include "platform/host_info.h"
#include "platform/shell_command.h"

namespace zvb {

namespace {

Value getos_body(VM&, Args) { return value_from_string("LINUX"); }

Value args_body(VM&, Args) { return value_new_array(); }

Value exec_body(VM&, Args a) {
    std::string command(a.str(0));
    if (a.has(1) && a[1].is_array())
        for (const Value& v : a.items(1)) command += " " + shell_quote(value_to_string(v));
    CommandResult r = run_shell_command(command);
    Value map = value_new_object();
    object_set(map.obj(), "OUTPUT", value_from_string(std::move(r.output)));
    object_set(map.obj(), "EXIT_CODE", value_from_int64(r.exit_code));
    return map;
}

Value hostname_body(VM&, Args) { return value_from_string(host_name()); }

Value ip_body(VM&, Args) { return value_from_string(host_ipv4_address()); }

Value load_body(VM&, Args) { return value_from_double(processor_load()); }

// GFX and IMGUI answer whether this machine has the graphics and GUI builtins: a
// machine without them (an asynchronous task's, a plain host's) says so.
Value feature_body(VM& vm, Args a) {
    if (!a[0].is_string()) return value_from_bool(false);
    std::string_view name = a.str(0);
    if (istr_equal(name, "INTERPRETER")) return value_from_bool(true);
    if (istr_equal(name, "GFX")) return value_from_bool(vm_has_function(vm, "GFX.CLOSE"));
    if (istr_equal(name, "IMGUI")) return value_from_bool(vm_has_function(vm, "GUI.BEGIN"));
    return value_from_bool(false);
}

Value getenv_body(VM&, Args a) { return value_from_string(environment_get(std::string(a.str(0)))); }

Value setenv_body(VM&, Args a) {
    if (a.has(1))
        environment_set(std::string(a.str(0)), std::string(a.str(1)));
    else
        environment_unset(std::string(a.str(0)));
    return Value();
}

Value setlocale_body(VM&, Args a) {
    set_process_locale(std::string(a.str(0)));
    return Value();
}

Value clipboard_set_body(VM&, Args a) {
    clipboard_set_text(a.display(0));
    return Value();
}

Value clipboard_get_body(VM&, Args) { return value_from_string(clipboard_get_text()); }

const BuiltinRow kRows[] = {
    {"GETENV$", 1, 1, getenv_body},
    {"SETENV", 1, 2, setenv_body},
    {"SETLOCALE", 1, 1, setlocale_body},
    {"CLIPBOARD.SET", 1, 1, clipboard_set_body},
    {"CLIPBOARD.GET$", 0, 0, clipboard_get_body},
    {"OS.GETOS", 0, 0, getos_body},
    {"OS.GETOS$", 0, 0, getos_body},
    {"OS.ARGS", 0, 0, args_body},
    {"OS.EXEC", 1, 2, exec_body},
    {"OS.HOSTNAME$", 0, 0, hostname_body},
    {"OS.IP$", 0, 0, ip_body},
    {"OS.FEATURE", 1, 1, feature_body},
// OS.SCREENSHOT, whose row (and body) is the media list's.
#define ZVB_ROW(name, min, max, body) {name, min, max, media_first_call},
#include "media_rows/desktop.def"
#undef ZVB_ROW
    {"OS.LOAD", 0, 0, load_body},
};

}  // namespace

BuiltinFamily os_environment_builtins() { return family_of(kRows); }

}  // namespace zvb
