// WAV files read for the synthesizer: decoded and converted a slice at a time.
#include "sound/wav_files.h"

#include <SDL3/SDL.h>

#include "graphics/asset_files.h"
#include "sound/sound_decoder.h"
#include "sound/synth_engine.h"

namespace zvb {

namespace {

const SDL_AudioSpec kSynthSpec{SDL_AUDIO_F32, 2, kSynthRate};

// How many times its own size a file's samples may grow once converted. Recordings grow
// a hundred times at most (4-bit ADPCM at 8000 Hz about 90); a few samples at a rate of
// a few hertz would grow millions of times.
constexpr double kMaxGrowth = 1024;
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
    // A WAV file counts its frames; the result takes them at the synthesizer's rate.
    const double frames = static_cast<double>(decoder.exact_frames()) * kSynthRate / decoder.spec().freq;
    const double converted = frames * SDL_AUDIO_FRAMESIZE(kSynthSpec);
    if (converted > static_cast<double>(kSoundFileLimit) || converted > kMaxGrowth * static_cast<double>(bytes.size()))
        return SDL_SetError("WAV samples too large once converted to %d Hz", kSynthRate);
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
