// The bodies of the sound builtins, one group per file, for the module's table of
// bodies (their rows: media_rows/sound.def and media_rows/audio.def).
#pragma once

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

}  // namespace zvb
