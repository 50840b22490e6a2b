// The media's one set-up: where the window meets its clients and the engine meets the
// media's services.
#pragma once

namespace zvb {

// Once per process, before the first media builtin runs: adds the window's clients in
// the order of the media teardown, installs the window and sound services the engine
// and the console builtins use, builds the note table and lets GUI.IMAGE draw the game
// kit's sprites. Calling it again changes nothing.
void media_setup();

}  // namespace zvb
