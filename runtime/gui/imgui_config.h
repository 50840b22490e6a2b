// Our configuration of Dear ImGui, compiled into the runtime with its sources: no
// obsolete names, an assertion throws (the GUI builtins turn it into a runtime error)
// instead of aborting the host, and ImGui's debug log goes to standard error so that a
// program's printed output stays its own.
#pragma once

#include <cstdio>

#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS

namespace zvb {
[[noreturn]] void gui_assertion_failed(const char* expression);
}

#define IM_ASSERT(_EXPR) ((_EXPR) ? (void)0 : ::zvb::gui_assertion_failed(#_EXPR))
#define IMGUI_DEBUG_PRINTF(_FMT, ...) std::fprintf(stderr, _FMT, __VA_ARGS__)
