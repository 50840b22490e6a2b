// Our configuration of Dear ImGui, compiled into the runtime with its sources: no
// obsolete names, characters of 32 bits (typed and pasted text keeps every Unicode
// character; with 16 bits those past U+FFFF become U+FFFD), an assertion throws (the
// GUI builtins turn it into a runtime error) instead of aborting the host, and ImGui's
// debug log goes to standard error so that a program's printed output stays its own.
#pragma once

#include <cstdio>

#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
#define IMGUI_USE_WCHAR32

namespace zvb {
[[noreturn]] void gui_assertion_failed(const char* expression);
}

#define IM_ASSERT(_EXPR) ((_EXPR) ? (void)0 : ::zvb::gui_assertion_failed(#_EXPR))
#define IMGUI_DEBUG_PRINTF(_FMT, ...) std::fprintf(stderr, _FMT, __VA_ARGS__)
