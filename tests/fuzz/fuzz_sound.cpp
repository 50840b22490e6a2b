// Fuzz target of the sample player's loading of sound files (AUDIO.LOADWAV and
// AUDIO.LOADMUS): the function both builtins call, in-process, over every format it
// takes (WAV, AIFF and AIFF-C, AU, VOC, and headerless mu-law for a file named ".au").
// Whatever loads is played for a little while on a mixer that renders into memory,
// first one sample frame at a time and then in the device's chunks, so the mixer's
// tracks, its resampling to 44.1 kHz and SDL's audio queue see every rate and channel
// count the loader lets through. A refusal always says why.
#include <SDL3/SDL.h>
#include <SDL3_mixer/SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sound/sound_files.h"

namespace {

// Frames the mixer renders of each sound that loads: 50 ms at 44.1 kHz.
constexpr int kFramesPlayed = 2205;
constexpr int kChunkFrames = 1024;

MIX_Mixer* memory_mixer() {
    static MIX_Mixer* mixer = [] {
        const SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, 44100};
        return MIX_Init() ? MIX_CreateMixer(&spec) : nullptr;
    }();
    if (!mixer) std::abort();
    return mixer;
}

void play_a_little(MIX_Mixer* mixer, MIX_Audio* audio) {
    MIX_Track* track = MIX_CreateTrack(mixer);
    if (!track || !MIX_SetTrackAudio(track, audio) || !MIX_PlayTrack(track, 0)) std::abort();
    static int16_t out[kChunkFrames * 2];
    int played = 0;
    for (int i = 0; i < 8; ++i, ++played) MIX_Generate(mixer, out, 4);
    while (played < kFramesPlayed) {
        MIX_Generate(mixer, out, sizeof out);
        played += kChunkFrames;
    }
    MIX_DestroyTrack(track);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Named ".au", so that bytes of no format the loader knows by their start are read
    // as headerless mu-law; the name changes nothing else.
    MIX_Mixer* mixer = memory_mixer();
    SDL_ClearError();
    MIX_Audio* audio = zvb::load_sound_audio(mixer, bytes, "input.au");
    if (!audio) {
        if (*SDL_GetError() == '\0') std::abort();
        return 0;
    }
    play_a_little(mixer, audio);
    MIX_DestroyAudio(audio);
    return 0;
}
