// What the sound builtins' files share: the engine lock, the not-initialised error,
// argument readers with the sound family's conversions, and the synthesizer's streams.
#pragma once

#include <SDL3/SDL.h>

#include "engine/builtin_api.h"
#include "sound/synth_engine.h"

struct MIX_Track;

namespace zvb {

// Holds the synthesizer stream's lock while the stream is open (the audio callback
// runs under the same lock); before SOUND.INIT there is no audio thread and no lock.
// Taken under the sound lock (sound_bodies.h), which keeps the stream from being
// opened or destroyed meanwhile.
class EngineLock {
public:
    explicit EngineLock(SynthEngine& e) : stream_(e.synth_stream) {
        if (stream_) SDL_LockAudioStream(stream_);
    }
    ~EngineLock() {
        if (stream_) SDL_UnlockAudioStream(stream_);
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    SDL_AudioStream* stream_;
};

// Raises "NAME: call SOUND.INIT first" (99) unless the engine is initialised.
void synth_require_init(const char* name);
[[noreturn]] void raise_sound(const std::string& text);

inline int32_t arg_int32(const Args& a, size_t i) { return static_cast<int32_t>(a.integer(i)); }
// A channel, track, sample, sound or music id: a number past the 32-bit range (or one no
// integer holds) reads as INT32_MIN, which names no channel or track and no id handed
// out, where cut to 32 bits it would name another (2^32 would be channel 0).
inline int32_t arg_index(const Args& a, size_t i) {
    const int64_t v = a.integer(i);
    return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : INT32_MIN;
}
inline float arg_float(const Args& a, size_t i) { return static_cast<float>(a.num(i)); }
inline bool valid_channel(int32_t c) { return c >= 0 && c < kChannelCount; }

// sound_streams.cpp
// The device streams of 32-bit floats: the synthesizer's, fed by its callback, and the
// PCM stream of `channels` channels, fed by the engine's pcm_feed (started afresh for
// values at `rate`) at the device's rate. Null with SDL's error when one cannot be opened.
SDL_AudioStream* open_synth_stream();
SDL_AudioStream* open_pcm_stream(int channels, int rate);
void destroy_synth_streams();   // destroy_audio_stream's body


// audio_mixer.cpp: the music track, for tests that ask SDL3_mixer whether it plays.
MIX_Track* audio_music_track();

}  // namespace zvb
