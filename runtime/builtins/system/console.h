// Console builtins: CLS, LOCATE, COLOR, CURSOR, SLEEP, GETX, GETY, INKEY$, WAITKEY$
// and OPTION. All receive arrays whole; numbers are read as truncated integers.
//
// The console is the terminal behind standard output, driven by ANSI sequences:
// - CLS, LOCATE and CURSOR write their sequences through the machine's output (its
//   sink, else standard output), so a capture takes them in. COLOR changes the
//   terminal's colours: its sequence goes straight to standard output when that is a
//   terminal, never into a sink or a capture, and nowhere otherwise.
// - GETX and GETY give the cursor that the runtime tracks for standard output
//   (CursorTracker): it starts at row 1, column 1 and is moved by the text these
//   builtins send to standard output (CLS homes it, LOCATE places it). Text written to
//   a sink or a capture never reaches the console and never moves it. When standard
//   output is not a terminal both give 1.
// - INKEY$ polls a terminal for a typed key at most once per 100 ms (the first call
//   only starts the clock) and gives "" otherwise and whenever standard input is no
//   terminal. WAITKEY$ waits for a key on a terminal, takes the next byte of a pipe or
//   a file, and gives "" at the end of the input. A key is one key press: one
//   character, or the whole escape sequence of a special key.
// - While a graphics window is open, CLS clears the window, and INKEY$ and WAITKEY$
//   read the window's key instead.
#pragma once

#include <atomic>

#include "engine/builtin_api.h"

namespace zvb {

// The family's rows, in the order the core table registers them.
BuiltinFamily console_builtins();

// OPTION "AUTOINDENT" / "NOAUTOINDENT": process-wide, on at start. Kept for editors
// and tools that format source; the runtime itself does not read it.
extern std::atomic<bool> auto_indent_enabled;

}  // namespace zvb
