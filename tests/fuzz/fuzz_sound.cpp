// Fuzz target of the sample player's loading of sound files: the functions the builtins
// call, in-process, over every format they take (WAV, AIFF and AIFF-C, AU, VOC, Ogg
// Vorbis, Ogg Opus, FLAC, MP3, and headerless mu-law for a file named ".au"): decoded
// whole as AUDIO.LOADWAV does, and as a music that AUDIO.LOADMUS keeps and decodes while
// it plays. Whatever loads is played in a loop without end for a little while on a
// mixer that renders into memory, first one sample frame at a time and then in the
// device's chunks, and then stopped: the mixer's tracks, its resampling to 44.1 kHz,
// its loops over sounds of any length and SDL's audio queue see every rate and channel
// count the loader lets through. A refusal always says why.
#include <SDL3/SDL.h>
#include <SDL3_mixer/SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// Plays what the track holds in an endless loop, then stops it at once.
void loop_a_little(MIX_Mixer* mixer, MIX_Track* track) {
    const SDL_PropertiesID options = SDL_CreateProperties();
    if (!options || !SDL_SetNumberProperty(options, MIX_PROP_PLAY_LOOPS_NUMBER, -1) || !MIX_PlayTrack(track, options))
        std::abort();
    SDL_DestroyProperties(options);
    static int16_t out[kChunkFrames * 2];
    int played = 0;
    for (int i = 0; i < 8; ++i, ++played) MIX_Generate(mixer, out, 4);
    while (played < kFramesPlayed) {
        MIX_Generate(mixer, out, sizeof out);
        played += kChunkFrames;
    }
    if (!MIX_StopTrack(track, 0)) std::abort();
}

void refused() {
    if (*SDL_GetError() == '\0') std::abort();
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
    const std::string path = "input.au";
    MIX_Mixer* mixer = memory_mixer();
    MIX_Track* track = MIX_CreateTrack(mixer);
    if (!track) std::abort();
    SDL_ClearError();
    if (MIX_Audio* audio = zvb::load_sound_audio(mixer, bytes, path)) {
        if (!MIX_SetTrackAudio(track, audio)) std::abort();
        loop_a_little(mixer, track);
        MIX_SetTrackAudio(track, nullptr);
        MIX_DestroyAudio(audio);
    } else {
        refused();
    }
    SDL_ClearError();
    zvb::MusicFile music;
    if (zvb::open_music_file(std::string(bytes), path, music)) {
        if (!zvb::set_track_music(track, music)) std::abort();
        loop_a_little(mixer, track);
    } else {
        refused();
    }
    MIX_DestroyTrack(track);
    return 0;
}
