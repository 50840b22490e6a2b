// Sound files decoded whole by libsndfile from memory and handed to SDL3_mixer as raw
// samples; the limits both sound families share.
#include "sound/sound_files.h"

#include <SDL3_mixer/SDL_mixer.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "graphics/asset_files.h"

namespace zvb {

namespace {

// How many times its file's size the decoded samples may take: the most compact
// encodings listed (IMA and Microsoft ADPCM, 4 bits a sample) grow four times into
// 16-bit samples; a header that promises more frames than its file holds grows more.
constexpr size_t kMaxDecodedGrowth = 8;
// 2 GiB of samples: a file at the sound files' limit, of 8-bit samples, decoded.
constexpr size_t kDecodedSoundLimit = size_t{2} << 30;
// Frames decoded per call of libsndfile, so a file that ends before its header says
// is read only as far as it goes.
constexpr sf_count_t kFramesPerRead = 65536;

// A tag's zero padding is skipped only within this many leading bytes, as SDL3_mixer
// skipped it.
constexpr size_t kTagProbeBytes = 128;
constexpr uint32_t kApeVersion1 = 1000, kApeVersion2 = 2000;
constexpr size_t kApeHeaderBytes = 32;

enum class Container { NONE, WAV, AIFF, AU, VOC, HEADERLESS_AU };

uint32_t le32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
    return v;
}

Container container_of(std::string_view b, const std::string& path) {
    const auto is = [&b](size_t at, const char* magic) { return b.compare(at, std::strlen(magic), magic) == 0; };
    if (b.size() >= 12 && is(0, "RIFF") && is(8, "WAVE")) return Container::WAV;
    if (b.size() >= 12 && is(0, "FORM") && (is(8, "AIFF") || is(8, "AIFC"))) return Container::AIFF;
    if (is(0, ".snd")) return Container::AU;
    if (is(0, "Creative Voice File\x1A")) return Container::VOC;
    const char* extension = file_extension(path);
    if (extension && SDL_strcasecmp(extension, "au") == 0) return Container::HEADERLESS_AU;
    return Container::NONE;
}

// The encodings the reference lists: integers of 8 to 32 bits, 32-bit floats, A-law
// and mu-law in every container, and ADPCM in WAV, as SDL's WAV reader (the
// synthesizer's) takes them. 64-bit floats are refused as that reader refuses them.
bool encoding_listed(int format, Container c) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
        return c == Container::WAV;
    default:
        return false;
    }
}

// libsndfile's container for one recognised by its first bytes; libsndfile guesses
// again by itself, so what it found is checked against this.
bool container_matches(int format, Container c) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
        return c == Container::WAV;
    case SF_FORMAT_AIFF:
        return c == Container::AIFF;
    case SF_FORMAT_AU:
        return c == Container::AU;
    case SF_FORMAT_VOC:
        return c == Container::VOC;
    case SF_FORMAT_RAW:
        return c == Container::HEADERLESS_AU;
    default:
        return false;
    }
}

// libsndfile's reading of the bytes, which must outlive it.
struct MemoryReader {
    std::string_view bytes;
    sf_count_t at = 0;

    static MemoryReader& of(void* user) { return *static_cast<MemoryReader*>(user); }
    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        MemoryReader& r = of(user);
        const sf_count_t size = length(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.at : size;
        // Past the end is allowed, as in a file, and reads nothing.
        if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
        r.at = base + offset;
        return r.at;
    }
    static sf_count_t read(void* to, sf_count_t count, void* user) {
        MemoryReader& r = of(user);
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, length(user) - r.at));
        if (n > 0) std::memcpy(to, r.bytes.data() + r.at, static_cast<size_t>(n));
        r.at += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return of(user).at; }
};

struct SndFile {
    SNDFILE* file = nullptr;
    SndFile() = default;
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;
    ~SndFile() {
        if (file) sf_close(file);
    }
};

// The sample format of the decoded samples, and its size.
SDL_AudioFormat decoded_format(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return SDL_AUDIO_S32;
    case SF_FORMAT_FLOAT:
        return SDL_AUDIO_F32;
    default:
        return SDL_AUDIO_S16;
    }
}

// Reads up to `frames` frames into `to` in the decoded format; the frames read.
sf_count_t read_frames(SNDFILE* f, SDL_AudioFormat format, Uint8* to, sf_count_t frames) {
    if (format == SDL_AUDIO_S32) return sf_readf_int(f, reinterpret_cast<int*>(to), frames);
    if (format == SDL_AUDIO_F32) return sf_readf_float(f, reinterpret_cast<float*>(to), frames);
    return sf_readf_short(f, reinterpret_cast<short*>(to), frames);
}

}  // namespace

bool sound_shape_acceptable(int channels, int rate) {
    if (channels < 1 || channels > kMaxSoundChannels)
        return SDL_SetError("%d channels, outside 1 to %d", channels, kMaxSoundChannels);
    if (rate < kMinSoundRate || rate > kMaxSoundRate)
        return SDL_SetError("a rate of %d Hz, outside %d to %d Hz", rate, kMinSoundRate, kMaxSoundRate);
    return true;
}

bool decode_sound_file(std::string_view bytes, const std::string& path, DecodedSound& out) {
    const std::string_view sound = bytes.substr(std::min(sound_data_start(bytes), bytes.size()));
    const Container c = container_of(sound, path);
    if (c == Container::NONE) return SDL_SetError("not a WAV, AIFF, AU or VOC file");
    SF_INFO info{};
    if (c == Container::HEADERLESS_AU) info = SF_INFO{0, 8000, 1, SF_FORMAT_RAW | SF_FORMAT_ULAW, 0, 0};
    MemoryReader reader{sound};
    SF_VIRTUAL_IO io{MemoryReader::length, MemoryReader::seek, MemoryReader::read, MemoryReader::write,
                     MemoryReader::tell};
    SndFile f;
    f.file = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (!f.file) return SDL_SetError("%s", sf_strerror(nullptr));
    if (!container_matches(info.format, c) || !encoding_listed(info.format, c))
        return SDL_SetError("a sample encoding that is not supported");
    if (!sound_shape_acceptable(info.channels, info.samplerate)) return false;

    const SDL_AudioFormat format = decoded_format(info.format);
    const size_t frame_bytes = static_cast<size_t>(SDL_AUDIO_BYTESIZE(format)) * static_cast<size_t>(info.channels);
    const size_t limit = std::min(kDecodedSoundLimit, kMaxDecodedGrowth * std::max<size_t>(bytes.size(), 1));
    if (info.frames < 0 || static_cast<uint64_t>(info.frames) > limit / frame_bytes)
        return SDL_SetError("more samples than the file can hold");
    const size_t frames = static_cast<size_t>(info.frames);
    if (frames == 0) return SDL_SetError("no samples");

    Uint8* data = static_cast<Uint8*>(SDL_malloc(frames * frame_bytes));
    if (!data) return false;
    size_t got = 0;
    while (got < frames) {
        const sf_count_t want = std::min<sf_count_t>(kFramesPerRead, static_cast<sf_count_t>(frames - got));
        const sf_count_t n = read_frames(f.file, format, data + got * frame_bytes, want);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got == 0) {
        SDL_free(data);
        return SDL_SetError("no samples");
    }
    // A float sample that is no number has no sound: it plays as silence.
    if (format == SDL_AUDIO_F32) {
        float* samples = reinterpret_cast<float*>(data);
        for (size_t i = 0; i < got * static_cast<size_t>(info.channels); ++i)
            if (!std::isfinite(samples[i])) samples[i] = 0.0f;
    }
    SDL_free(out.data);
    out.spec = SDL_AudioSpec{format, info.channels, info.samplerate};
    out.data = data;
    out.bytes = got * frame_bytes;
    return true;
}

MIX_Audio* load_sound_audio(MIX_Mixer* mixer, std::string_view bytes, const std::string& path) {
    DecodedSound sound;
    if (!decode_sound_file(bytes, path, sound)) return nullptr;
    MIX_Audio* audio = MIX_LoadRawAudioNoCopy(mixer, sound.data, sound.bytes, &sound.spec, true);
    if (audio) sound.data = nullptr;  // the mixer's now
    return audio;
}

size_t sound_data_start(std::string_view b) {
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
