// Registering the synthesizer's builtins (SOUND., SFX., MUSIC.) and the AUDIO.
// family of the sample player.
#pragma once

#include "graphics/window_clients.h"

namespace zvb {

struct VM;

// The 39 synthesizer builtins; also builds the note table and hands the engine its
// stream teardown (destroy_audio_stream).
void register_sound_builtins(VM& vm);
// The AUDIO. family, registered with the graphics builtins.
void register_audio_builtins(VM& vm);
// Closes the sample player: every track, sound and music, the mixer, MIX_Quit.
void audio_mixer_close();
// Sound as a client of the window: the sample player closes at the teardown, the
// synthesizer's streams when the teardown ends the video SCREEN started.
const WindowClient& sound_window_client();

}  // namespace zvb
