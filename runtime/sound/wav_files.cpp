// WAV files read with SDL's reader for both sound families, and where SDL3_mixer sees
// a file begin.
#include "sound/wav_files.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdint>

#include "graphics/asset_files.h"
#include "sound/synth_engine.h"

namespace zvb {

namespace {

// The mixer reads this many leading bytes to find a tag, and skips a tag's zero
// padding only within them.
constexpr size_t kTagProbeBytes = 128;
constexpr uint32_t kApeVersion1 = 1000, kApeVersion2 = 2000;
constexpr size_t kApeHeaderBytes = 32;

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

// SDL's reading, and the refusal of a WAV that would convert past the limits.
bool read_wav(std::string_view bytes, WavData& w) {
    SDL_IOStream* io = asset_stream(bytes);
    if (!io || !SDL_LoadWAV_IO(io, true, &w.spec, &w.data, &w.len)) return false;
    if (converts_too_large(w, bytes.size()))
        return SDL_SetError("WAV samples too large once converted to %d Hz", kSynthRate);
    return true;
}

bool starts_as_wav(std::string_view bytes) {
    return bytes.compare(0, 4, "RIFF") == 0 || bytes.compare(0, 4, "WAVE") == 0;
}

uint32_t le32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
    return v;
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

bool wav_acceptable(std::string_view bytes) {
    const std::string_view audio = bytes.substr(std::min(mixer_audio_start(bytes), bytes.size()));
    if (!starts_as_wav(audio)) return true;
    WavData w;
    if (!read_wav(audio, w)) return false;
    // The conversion the synthesizer would make refuses what SDL cannot convert (more
    // than 8 channels, or 256 read as 0); only its making is needed here.
    SDL_AudioStream* s = SDL_CreateAudioStream(&w.spec, &kSynthSpec);
    SDL_DestroyAudioStream(s);
    return s != nullptr;
}

size_t mixer_audio_start(std::string_view b) {
    const auto at = [&b](size_t i) { return static_cast<unsigned char>(b[i]); };
    const size_t probe = std::min(b.size(), kTagProbeBytes);
    // ID3v2: "ID3", a version without 0xFF bytes, flags, and a size of four 7-bit bytes
    // that leaves out the 10-byte header and the 10-byte footer flagged by bit 4.
    if (probe >= 10 && b.compare(0, 3, "ID3") == 0 && at(3) != 0xFF && at(4) != 0xFF && at(6) < 0x80 &&
        at(7) < 0x80 && at(8) < 0x80 && at(9) < 0x80) {
        size_t start = 10 + (size_t{at(6)} << 21 | size_t{at(7)} << 14 | size_t{at(8)} << 7 | at(9));
        if (at(5) & 0x10) start += 10;
        while (start < probe && at(start) == 0) ++start;
        return start;
    }
    // APE: "APETAGEX", version, a size that leaves out a version-2 header flagged by
    // the top bit of the flags, and eight reserved zero bytes.
    if (probe >= kApeHeaderBytes && b.compare(0, 8, "APETAGEX") == 0) {
        const uint32_t version = le32(b, 8);
        if ((version == kApeVersion1 || version == kApeVersion2) && le32(b, 24) == 0 && le32(b, 28) == 0) {
            size_t start = le32(b, 12);
            if (version == kApeVersion2 && (le32(b, 20) & 0x80000000u)) start += kApeHeaderBytes;
            return start;
        }
    }
    return 0;
}

}  // namespace zvb
