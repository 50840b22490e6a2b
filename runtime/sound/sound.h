// Sound's entry points for the media set-up and the window: the sample player's close,
// sound's part in the window's teardown, and the synthesizer's services.
#pragma once

#include "graphics/window_clients.h"

namespace zvb {

// Closes the sample player: every track, sound and music, the mixer, MIX_Quit.
void audio_mixer_close();
// Sound as a client of the window: the sample player closes at the teardown, the
// synthesizer's streams when the teardown ends the video SCREEN started.
const WindowClient& sound_window_client();
// Hands the engine the synthesizer's stream teardown (destroy_audio_stream), which
// its END runs.
void install_sound_services();

}  // namespace zvb
