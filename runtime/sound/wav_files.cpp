// WAV files read with SDL's reader for the synthesizer.
#include "sound/wav_files.h"

#include <SDL3/SDL.h>

#include "graphics/asset_files.h"
#include "sound/sound_files.h"
#include "sound/synth_engine.h"

namespace zvb {

namespace {

const SDL_AudioSpec kSynthSpec{SDL_AUDIO_F32LE, 2, kSynthRate};

// A WAV as SDL's reader returns it; the samples are SDL's to free.
struct WavData {
    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 len = 0;
    WavData() = default;
    WavData(const WavData&) = delete;
    WavData& operator=(const WavData&) = delete;
    ~WavData() { SDL_free(data); }
};

// How many times its own size a file's samples may grow once converted. Recordings grow
// a hundred times at most (4-bit ADPCM at 8000 Hz about 90); samples that a file does
// not hold (SDL pads a short last block to a whole one, and a header may declare a block
// of thousands of channels) at a rate of a few hertz grow millions of times.
constexpr double kMaxGrowth = 1024;

// A WAV of `file_size` bytes whose samples, converted to the synthesizer's rate and
// format, would pass the sound files' limit or grow past kMaxGrowth times the file: a
// few bytes at a rate of a few hertz become gigabytes.
bool converts_too_large(const WavData& w, size_t file_size) {
    const int frame = SDL_AUDIO_FRAMESIZE(w.spec);
    if (frame <= 0 || w.spec.freq <= 0) return false;  // the conversion refuses these itself
    const double frames = static_cast<double>(w.len / static_cast<Uint32>(frame));
    const double bytes = frames * kSynthRate / w.spec.freq * SDL_AUDIO_FRAMESIZE(kSynthSpec);
    return bytes > static_cast<double>(kSoundFileLimit) || bytes > kMaxGrowth * static_cast<double>(file_size);
}

// SDL's reading, and the refusal of a WAV outside the sound files' rates and channel
// counts or that would convert past the limits.
bool read_wav(std::string_view bytes, WavData& w) {
    SDL_IOStream* io = asset_stream(bytes);
    if (!io || !SDL_LoadWAV_IO(io, true, &w.spec, &w.data, &w.len)) return false;
    if (!sound_shape_acceptable(w.spec.channels, w.spec.freq)) return false;
    if (converts_too_large(w, bytes.size()))
        return SDL_SetError("WAV samples too large once converted to %d Hz", kSynthRate);
    return true;
}

}  // namespace

bool read_wav_samples(std::string_view bytes, std::vector<float>& out) {
    out.clear();
    WavData w;
    if (!read_wav(bytes, w)) return false;
    SDL_AudioStream* s = SDL_CreateAudioStream(&w.spec, &kSynthSpec);
    if (!s) return false;
    const bool ok = SDL_PutAudioStreamData(s, w.data, static_cast<int>(w.len)) && SDL_FlushAudioStream(s);
    const int available = ok ? SDL_GetAudioStreamAvailable(s) : -1;
    if (available >= 0) {
        out.resize(static_cast<size_t>(available) / sizeof(float));
        const int got = SDL_GetAudioStreamData(s, out.data(), static_cast<int>(out.size() * sizeof(float)));
        out.resize(got > 0 ? static_cast<size_t>(got) / sizeof(float) : 0);
    }
    SDL_DestroyAudioStream(s);
    return available >= 0;
}

}  // namespace zvb
