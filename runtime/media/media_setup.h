// The media's one set-up: where the window meets its clients and the engine meets the
// media's services.
#pragma once

namespace zvb {

// Once per process, when the runtime takes the module's table: adds the window's
// clients in the order of the media teardown, installs the window and sound services
// that the engine and the console builtins use and the desktop's side of the
// clipboard, builds the note table and lets GUI.IMAGE draw the game kit's sprites.
// Calling it again changes nothing.
void media_setup();

}  // namespace zvb
