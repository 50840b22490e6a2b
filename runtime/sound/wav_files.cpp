// WAV files read for the synthesizer: decoded and converted a slice at a time.
#include "sound/wav_files.h"

#include <SDL3/SDL.h>

#include <cmath>

#include "sound/sound_decoder.h"
#include "sound/synth_engine.h"

namespace zvb {

namespace {

const SDL_AudioSpec kSynthSpec{SDL_AUDIO_F32, 2, kSynthRate};

// The longest sound the synthesizer takes, in seconds: sound effects last seconds and a
// piece of music played by MUSIC.PLAY a few minutes, and each second takes 353 KB once
// converted (106 MB for the longest). Longer sound is for AUDIO.LOADMUS, which decodes it
// while it plays; converted whole, 48 minutes of 8-bit sound at 1000 Hz (a 2.9 MB file)
// took a gigabyte and 12 s.
constexpr int kMaxSeconds = 300;
// Frames decoded and converted at a time.
constexpr size_t kSliceFrames = 16384;
// The conversion may give a few frames more than the rates' ratio says.
constexpr size_t kSpareFrames = 64;

SDL_AudioStream* conversion(const SDL_AudioSpec& from) { return SDL_CreateAudioStream(&from, &kSynthSpec); }

// Appends what the stream has converted.
bool drain(SDL_AudioStream* s, std::vector<float>& out) {
    const int available = SDL_GetAudioStreamAvailable(s);
    if (available < 0) return false;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(available) / sizeof(float));
    const int got = SDL_GetAudioStreamData(s, out.data() + at, available);
    out.resize(at + (got > 0 ? static_cast<size_t>(got) / sizeof(float) : 0));
    return got >= 0;
}

}  // namespace

bool read_wav_samples(std::string_view bytes, std::vector<float>& out) {
    out.clear();
    SoundProbe probe;
    SoundDecoder decoder;
    if (!probe_wav_file(bytes, probe) || !decoder.open(probe)) return false;
    // A WAV file counts its frames, so its length is known before any is decoded.
    const double seconds = static_cast<double>(decoder.exact_frames()) / decoder.spec().freq;
    if (seconds > kMaxSeconds)
        return SDL_SetError("%.0f seconds of sound, longer than SFX.LOAD's %d: play long sounds with AUDIO.LOADMUS",
                            std::ceil(seconds), kMaxSeconds);
    const double frames = seconds * kSynthRate;
    if (decoder.exact_frames() == 0) return SDL_SetError("no samples");
    SDL_AudioStream* s = conversion(decoder.spec());
    if (!s) return false;
    out.reserve((static_cast<size_t>(frames) + kSpareFrames) * 2);
    std::vector<Uint8> slice(kSliceFrames * decoder.frame_bytes());
    bool ok = true;
    for (size_t n; ok && (n = decoder.read(slice.data(), kSliceFrames)) > 0;)
        ok = SDL_PutAudioStreamData(s, slice.data(), static_cast<int>(n * decoder.frame_bytes())) && drain(s, out);
    ok = ok && SDL_FlushAudioStream(s) && drain(s, out);
    SDL_DestroyAudioStream(s);
    if (ok && out.empty()) return SDL_SetError("no samples");
    return ok;
}

}  // namespace zvb
