// The bodies of the sound builtins, one group per file, for the module's table of
// bodies (their rows: media_rows/sound.def and media_rows/audio.def).
#pragma once

#include <mutex>

#include "engine/builtin_api.h"

namespace zvb {

// sound_builtins.cpp
Value sound_channel_param_body(VM&, Args a);  // SOUND.VOICE, .GAIN, .PAN, .FILTER, .EQ, ...
Value sound_master_param_body(VM&, Args a);   // SOUND.BPM, .DELAY, .REVERB, .COMPRESSOR, .DISTORTION
Value sound_scale_body(VM&, Args a);
Value sound_play_body(VM&, Args a);
Value sound_release_stop_body(VM&, Args a);   // SOUND.RELEASE, SOUND.STOP
Value sound_seq_body(VM&, Args a);
Value sound_note_body(VM&, Args a);
Value sound_render_body(VM&, Args a);
Value sound_get_wave_body(VM&, Args a);       // SOUND.GET_WAVE, SOUND.GET_BUS_WAVE
Value sound_stats_body(VM&, Args);
Value sound_debug_body(VM&, Args);
Value sound_reset_body(VM&, Args);

// sound_streams.cpp
Value sound_init_body(VM&, Args a);
Value sound_shutdown_body(VM&, Args a);

// sound_samples.cpp
Value sfx_load_body(VM&, Args a);
Value sfx_play_body(VM&, Args a);
Value music_play_body(VM&, Args a);
Value music_stop_body(VM&, Args a);
Value sound_sample_body(VM&, Args a);
Value playbuffer_body(VM&, Args a);
Value queued_body(VM&, Args a);

// audio_mixer.cpp: the AUDIO. family
Value audio_init_body(VM&, Args);
Value audio_load_body(VM&, Args a);  // AUDIO.LOADWAV, AUDIO.LOADMUS
Value audio_play_body(VM&, Args a);
Value audio_playmus_body(VM&, Args a);
Value audio_free_body(VM&, Args a);
Value audio_freemus_body(VM&, Args a);
Value audio_sound_control_body(VM&, Args a);  // AUDIO.STOP, .PAUSE, .RESUME
Value audio_music_control_body(VM&, Args a);  // AUDIO.STOPMUS, .PAUSEMUS, .RESUMEMUS
Value audio_volume_body(VM&, Args a);         // AUDIO.VOLUME, AUDIO.VOLUMEMUS
Value audio_close_body(VM&, Args);

// ---- The sound lock. The synthesizer and the sample player are the process's, shared
// by the machines of every thread: each builtin of theirs holds this one lock for its
// whole body, and so do their life cycles when the window's teardown or the engine's
// END runs them (init, shutdown, reset, the streams and the mixer opened and closed,
// SDL's audio subsystem started and ended). The engine lock (sound_layer.h), which
// excludes the audio thread, is taken inside it. Taken after the window's lock, never
// before it.
std::recursive_mutex& sound_lock();
template <BuiltinBody Body>
Value sound_locked(VM& vm, Args a) {
    std::lock_guard<std::recursive_mutex> hold(sound_lock());
    return Body(vm, a);
}

}  // namespace zvb
