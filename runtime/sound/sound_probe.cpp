// Sound files told from their bytes: containers, encodings, and the headers handed on.
#include "sound/sound_probe.h"

#include <SDL3/SDL.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "graphics/asset_files.h"
#include "sound/ogg_pages.h"

namespace zvb {

namespace {

constexpr const char* kNoSoundFile = "not a WAV, AIFF, AU, VOC, Ogg Vorbis, Ogg Opus, FLAC or MP3 file";
constexpr const char* kNotListed = "a sample encoding that is not supported";
constexpr const char* kNoSamples = "no samples";

// A tag's zero padding is skipped only within this many leading bytes, as SDL3_mixer
// skipped it.
constexpr size_t kTagProbeBytes = 128;
constexpr uint32_t kApeVersion1 = 1000, kApeVersion2 = 2000;
constexpr size_t kApeHeaderBytes = 32;
// How far past a file's tags an Ogg stream's first page or an MP3 stream's first frame
// is looked for, where the bytes there begin with no known header: as far as damage to a
// first frame, junk that some tools leave before it, or what a tag that states too small
// a size keeps of itself reach.
constexpr size_t kJunkBytes = 65536;

// WAV format tags, and the tail of WAVE_FORMAT_EXTENSIBLE's sub-format GUIDs after
// their first two bytes (which hold the tag).
constexpr uint16_t kTagPcm = 1, kTagMsAdpcm = 2, kTagFloat = 3, kTagAlaw = 6, kTagMulaw = 7, kTagImaAdpcm = 0x11,
                   kTagExtensible = 0xFFFE;
constexpr std::string_view kSubFormatTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
constexpr size_t kWavFormatBytes = 16;   // the fields every format chunk has
constexpr size_t kExtensibleBytes = 40;  // with the extension that names the sub-format
constexpr int kAdpcmBits = 4;
// The largest sample of integers, in bits.
constexpr int kMaxPcmBits = 32;

// AIFF: the fields of COMM (channels, frames, bits, an 80-bit rate), then AIFF-C's
// compression; and the version FVER names.
constexpr size_t kAiffCommBytes = 18, kAifcCommBytes = 22;
constexpr uint32_t kAifcVersion = 0xA2805140;

// AU encodings; a data size of all ones says "to the end of the file".
constexpr uint32_t kAuUlaw = 1, kAuPcm8 = 2, kAuPcm16 = 3, kAuPcm24 = 4, kAuPcm32 = 5, kAuFloat = 6, kAuAlaw = 27;
constexpr size_t kAuHeaderBytes = 24;
constexpr uint32_t kAuUnknownSize = 0xFFFFFFFF;

// VOC: the header (magic, its own size, version 1.10 and that version's check word), the
// block types read before the first samples, and the encodings of a block of type 9.
constexpr std::string_view kVocMagic("Creative Voice File\x1A", 20);
constexpr size_t kVocHeaderBytes = 26;
constexpr uint32_t kVocVersion = 0x010A, kVocCheck = 0x1129;
enum VocBlock : uint8_t { VOC_END = 0, VOC_SOUND = 1, VOC_ASCII = 5, VOC_REPEAT = 6, VOC_EXTENDED = 8, VOC_SOUND_II = 9 };
constexpr uint32_t kVocPcm8 = 0, kVocPcm16 = 4, kVocAlaw = 6, kVocUlaw = 7;

// Ogg: the codecs' identification packets (the pages are read by OggPages, ogg_pages.h).
// The streams of one link whose serial numbers tell a link glued to itself from the next.
constexpr size_t kOggStreamsPerLink = 16;
constexpr std::string_view kVorbisId("\x01vorbis", 7), kOpusId("OpusHead", 8);
// Vorbis: its identification packet's size (channels at byte 11, rate at 12, the two
// block sizes' powers of two at 28), the header packets before the first of audio, and
// the largest power of two a block size may be (8192 samples; an audio packet adds at
// most half of the stream's long block size in frames).
constexpr size_t kVorbisIdBytes = 30;
constexpr uint64_t kVorbisHeaderPackets = 3;
constexpr uint32_t kVorbisLargestBlockPower = 13;
// Opus's identification header: 19 bytes, then for mapping families other than 0 the
// stream counts and one mapping byte per channel; versions 0 and 1 are read.
constexpr size_t kOpusHeadBytes = 19;
constexpr uint32_t kOpusLastVersion = 1;
constexpr uint32_t kOpusMaxStreams = 255, kOpusSilentChannel = 255;
constexpr uint64_t kOpusHeaderPackets = 2;  // its identification and its comments
constexpr const char* kOpusHeadDamaged = "an Ogg Opus stream whose header is damaged";

// FLAC: the magic, then a STREAMINFO block of 34 bytes.
constexpr size_t kFlacStreamInfoBytes = 34;

uint32_t byte_at(std::string_view b, size_t at) { return static_cast<unsigned char>(b[at]); }
uint32_t le16(std::string_view b, size_t at) { return byte_at(b, at) | byte_at(b, at + 1) << 8; }
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
uint32_t be16(std::string_view b, size_t at) { return byte_at(b, at) << 8 | byte_at(b, at + 1); }
uint32_t be32(std::string_view b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
uint32_t le24(std::string_view b, size_t at) { return le16(b, at) | byte_at(b, at + 2) << 16; }
bool starts(std::string_view b, size_t at, std::string_view magic) {
    return b.size() >= at + magic.size() && b.compare(at, magic.size(), magic) == 0;
}

void put_le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_be(std::string& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Calls `take(id, body)` for each chunk of a RIFF or IFF file in turn until it returns
// true; a chunk's body is what the file holds of it, however long its header says it is.
template <class Take>
void walk_chunks(std::string_view b, bool big_endian, Take take) {
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint64_t declared = big_endian ? be32(b, at + 4) : le32(b, at + 4);
        const std::string_view body = b.substr(at + 8, static_cast<size_t>(std::min<uint64_t>(declared, b.size() - at - 8)));
        if (take(b.substr(at, 4), body)) return;
        const uint64_t next = at + 8 + declared + (declared & 1);
        if (next >= b.size()) return;
        at = static_cast<size_t>(next);
    }
}

// The first chunk of each of two kinds in a RIFF or IFF file.
struct TwoChunks {
    std::string_view format, data;
    bool has_format = false, has_data = false;
};

TwoChunks find_chunks(std::string_view b, std::string_view format_id, std::string_view data_id, bool big_endian) {
    TwoChunks found;
    walk_chunks(b, big_endian, [&](std::string_view id, std::string_view body) {
        if (id == format_id && !found.has_format) {
            found.format = body;
            found.has_format = true;
        } else if (id == data_id && !found.has_data) {
            found.data = body;
            found.has_data = true;
        }
        return found.has_format && found.has_data;
    });
    return found;
}

// The sample frames a WAV file's fact chunk counts, -1 where it has none whole.
int64_t wav_fact_frames(std::string_view b) {
    int64_t frames = -1;
    walk_chunks(b, false, [&](std::string_view id, std::string_view body) {
        if (id != "fact") return false;
        if (body.size() >= 4) frames = le32(body, 0);
        return true;
    });
    return frames;
}

// The ADPCM format of a WAV format chunk, or false with the reason.
bool read_adpcm_format(std::string_view fmt, AdpcmKind kind, SoundProbe& out) {
    AdpcmFormat& f = out.adpcm;
    f.kind = kind;
    f.channels = static_cast<int>(le16(fmt, 2));
    f.block_bytes = le16(fmt, 12);
    if (static_cast<int>(le16(fmt, 14)) != kAdpcmBits) return SDL_SetError("%s", kNotListed);
    const size_t most = adpcm_frames_in(kind, f.channels, f.block_bytes);
    // The frames of a block: the extension says, else as many as the block holds.
    f.frames_per_block = fmt.size() >= 20 ? le16(fmt, 18) : most;
    if (kind == AdpcmKind::MS) {
        const size_t pairs = fmt.size() >= 22 ? le16(fmt, 20) : 0;
        if (pairs == 0 || fmt.size() < 22 + 4 * pairs) return SDL_SetError("MS ADPCM without its coefficients");
        f.coefficients.clear();
        for (size_t i = 0; i < 2 * pairs; ++i) f.coefficients.push_back(static_cast<int16_t>(le16(fmt, 22 + 2 * i)));
    }
    if (f.frames_per_block == 0 || f.frames_per_block > most)
        return SDL_SetError("ADPCM blocks of %u bytes cannot hold %u frames", static_cast<unsigned>(f.block_bytes),
                            static_cast<unsigned>(f.frames_per_block));
    return true;
}

bool probe_wav(std::string_view b, SoundProbe& out) {
    const TwoChunks c = find_chunks(b, "fmt ", "data", false);
    if (!c.has_format) return SDL_SetError("a WAV file without its format chunk");
    const std::string_view fmt = c.format;
    if (fmt.size() < kWavFormatBytes) return SDL_SetError("a WAV format chunk cut short");
    uint32_t tag = le16(fmt, 0);
    const int channels = static_cast<int>(le16(fmt, 2));
    const int rate = static_cast<int>(std::min<uint32_t>(le32(fmt, 4), INT32_MAX));
    const int bits = static_cast<int>(le16(fmt, 14));
    if (tag == kTagExtensible) {
        if (fmt.size() < kExtensibleBytes || fmt.compare(26, kSubFormatTail.size(), kSubFormatTail) != 0)
            return SDL_SetError("%s", kNotListed);
        tag = le16(fmt, 24);
        if (tag == kTagImaAdpcm || tag == kTagMsAdpcm) return SDL_SetError("%s", kNotListed);
    }
    out.container = SoundContainer::WAV;
    out.rate = rate;
    switch (tag) {
    case kTagPcm:
        if (bits < 1 || bits > kMaxPcmBits) return SDL_SetError("%s", kNotListed);
        out.encoding = SoundEncoding::PCM;
        break;
    case kTagFloat:
        if (bits != 32) return SDL_SetError("%s", kNotListed);
        out.encoding = SoundEncoding::FLOAT;
        break;
    case kTagAlaw: out.encoding = SoundEncoding::ALAW; break;
    case kTagMulaw: out.encoding = SoundEncoding::ULAW; break;
    case kTagImaAdpcm: out.encoding = SoundEncoding::IMA_ADPCM; break;
    case kTagMsAdpcm: out.encoding = SoundEncoding::MS_ADPCM; break;
    default: return SDL_SetError("%s", kNotListed);
    }
    if (!sound_shape_acceptable(channels, rate)) return false;
    if (!c.has_data || c.data.empty()) return SDL_SetError("%s", kNoSamples);
    if (out.encoding == SoundEncoding::IMA_ADPCM || out.encoding == SoundEncoding::MS_ADPCM) {
        out.body = c.data;
        out.stated_frames = wav_fact_frames(b);
        return read_adpcm_format(fmt, out.encoding == SoundEncoding::IMA_ADPCM ? AdpcmKind::IMA : AdpcmKind::MS, out);
    }
    // One plain format chunk and the whole frames present.
    const int sample_bytes = out.encoding == SoundEncoding::PCM ? (bits + 7) / 8 : out.encoding == SoundEncoding::FLOAT ? 4 : 1;
    const uint32_t frame = static_cast<uint32_t>(sample_bytes * channels);
    const uint32_t data = static_cast<uint32_t>(std::min<size_t>(c.data.size() / frame * frame, UINT32_MAX - 64));
    if (data == 0) return SDL_SetError("%s", kNoSamples);
    std::string& h = out.head;
    h = "RIFF";
    put_le(h, 4 + 8 + kWavFormatBytes + 8 + data, 4);
    h += "WAVEfmt ";
    put_le(h, kWavFormatBytes, 4);
    put_le(h, tag, 2);
    put_le(h, static_cast<uint32_t>(channels), 2);
    put_le(h, static_cast<uint32_t>(rate), 4);
    put_le(h, static_cast<uint32_t>(rate) * frame, 4);
    put_le(h, frame, 2);
    put_le(h, out.encoding == SoundEncoding::PCM ? static_cast<uint32_t>(bits) : 8u * sample_bytes, 2);
    h += "data";
    put_le(h, data, 4);
    out.body = c.data.substr(0, data);
    return true;
}

// An AIFF rate, an 80-bit extended float, in whole hertz: 0 for one below 1 Hz or
// negative, and the largest number for one past it.
int64_t aiff_rate(std::string_view comm) {
    const uint32_t sign_exponent = be16(comm, 8);
    const uint64_t mantissa = uint64_t{be32(comm, 10)} << 32 | be32(comm, 14);
    const int exponent = static_cast<int>(sign_exponent & 0x7FFF) - 16383;
    if ((sign_exponent & 0x8000) || mantissa == 0 || exponent < 0) return 0;
    if (exponent > 62) return INT64_MAX;
    return static_cast<int64_t>(mantissa >> (63 - exponent));
}

// A whole number of hertz as an 80-bit extended float.
void put_extended(std::string& out, uint32_t rate) {
    int e = 31;
    while (e > 0 && !(rate >> e)) --e;
    put_be(out, 16383 + e, 2);
    const uint64_t mantissa = uint64_t{rate} << (63 - e);
    put_be(out, static_cast<uint32_t>(mantissa >> 32), 4);
    put_be(out, static_cast<uint32_t>(mantissa), 4);
}

bool probe_aiff(std::string_view b, SoundProbe& out) {
    const bool aifc = starts(b, 8, "AIFC");
    const TwoChunks c = find_chunks(b, "COMM", "SSND", true);
    if (!c.has_format || c.format.size() < kAiffCommBytes) return SDL_SetError("an AIFF file without its COMM chunk");
    const std::string_view comm = c.format;
    const int channels = static_cast<int>(static_cast<int16_t>(be16(comm, 0)));
    const int bits = static_cast<int>(be16(comm, 6));
    const std::string_view compression = aifc && comm.size() >= kAifcCommBytes ? comm.substr(18, 4) : "NONE";
    out.container = SoundContainer::AIFF;
    if (compression == "NONE" || compression == "twos" || compression == "sowt" || compression == "in24" ||
        compression == "in32" || compression == "ni24" || compression == "ni32" || compression == "raw ") {
        if (bits < 1 || bits > kMaxPcmBits) return SDL_SetError("%s", kNotListed);
        out.encoding = SoundEncoding::PCM;
    } else if (compression == "fl32" || compression == "FL32") {
        out.encoding = SoundEncoding::FLOAT;
    } else if (compression == "ulaw" || compression == "ULAW") {
        out.encoding = SoundEncoding::ULAW;
    } else if (compression == "alaw" || compression == "ALAW") {
        out.encoding = SoundEncoding::ALAW;
    } else {
        return SDL_SetError("%s", kNotListed);
    }
    const int64_t rate = aiff_rate(comm);
    if (!sound_shape_acceptable(channels, rate)) return false;
    // The samples start past SSND's offset and block size, and the offset it names.
    const std::string_view ssnd = c.data;
    const uint64_t start = ssnd.size() >= 8 ? 8 + uint64_t{be32(ssnd, 0)} : ssnd.size();
    out.body = start < ssnd.size() ? ssnd.substr(static_cast<size_t>(start)) : std::string_view();
    if (out.body.empty()) return SDL_SetError("%s", kNoSamples);
    out.body = out.body.substr(0, std::min<size_t>(out.body.size(), UINT32_MAX - 128));
    // COMM as the file has it but for its rate, read as a whole number (AIFF-C's without
    // the compression's name), and SSND without an offset.
    std::string& h = out.head;
    h = "FORM";
    const uint32_t comm_bytes = aifc ? kAifcCommBytes : kAiffCommBytes;
    put_be(h, static_cast<uint32_t>(4 + (aifc ? 12 : 0) + 8 + comm_bytes + 16 + out.body.size()), 4);
    h += aifc ? "AIFCFVER" : "AIFF";
    if (aifc) {
        put_be(h, 4, 4);
        put_be(h, kAifcVersion, 4);
    }
    h += "COMM";
    put_be(h, comm_bytes, 4);
    h += comm.substr(0, 8);
    put_extended(h, static_cast<uint32_t>(rate));
    if (aifc) h += compression;
    h += "SSND";
    put_be(h, static_cast<uint32_t>(8 + out.body.size()), 4);
    put_be(h, 0, 4);
    put_be(h, 0, 4);
    return true;
}

// An AU header of the file's encoding, rate and channels over the whole frames its data
// holds.
bool probe_au(std::string_view b, SoundProbe& out) {
    if (b.size() < kAuHeaderBytes) return SDL_SetError("an AU header cut short");
    out.container = SoundContainer::AU;
    const uint32_t offset = be32(b, 4), declared = be32(b, 8), encoding = be32(b, 12), rate = be32(b, 16),
                   channels = be32(b, 20);
    uint32_t width = 1;
    switch (encoding) {
    case kAuUlaw: out.encoding = SoundEncoding::ULAW; break;
    case kAuAlaw: out.encoding = SoundEncoding::ALAW; break;
    case kAuFloat: out.encoding = SoundEncoding::FLOAT, width = 4; break;
    case kAuPcm8:
    case kAuPcm16:
    case kAuPcm24:
    case kAuPcm32: out.encoding = SoundEncoding::PCM, width = encoding - kAuPcm8 + 1; break;
    default: return SDL_SetError("%s", kNotListed);
    }
    if (!sound_shape_acceptable(channels, rate)) return false;
    if (offset < kAuHeaderBytes) return SDL_SetError("an AU data offset of %u, inside its 24-byte header", offset);
    std::string_view data = offset < b.size() ? b.substr(offset) : std::string_view();
    if (declared != kAuUnknownSize) data = data.substr(0, std::min<size_t>(declared, data.size()));
    const size_t frame = size_t{width} * channels;
    data = data.substr(0, std::min<size_t>(data.size(), UINT32_MAX - 64) / frame * frame);
    if (data.empty()) return SDL_SetError("%s", kNoSamples);
    std::string& h = out.head;
    h = ".snd";
    for (const uint32_t v : {static_cast<uint32_t>(kAuHeaderBytes), static_cast<uint32_t>(data.size()), encoding, rate,
                             channels})
        put_be(h, v, 4);
    out.body = data;
    return true;
}

// A VOC block: its type, and what the file holds of the body its size field gives.
struct VocBlockAt {
    uint8_t type = VOC_END;
    size_t size = 0;  // as its header says
    std::string_view held;
};

VocBlockAt voc_block(std::string_view b, size_t at) {
    VocBlockAt v;
    if (at + 4 > b.size()) return v;  // cut short: the end
    v.type = static_cast<uint8_t>(b[at]);
    v.size = le24(b, at + 1);
    v.held = b.substr(at + 4, std::min(v.size, b.size() - at - 4));
    return v;
}

// A VOC file's first block of samples, found past text and repeat blocks, handed on as
// a file of that block alone: the header, the extended block that gives the rate and
// channels of an 8-bit block, the block's header over the whole frames the file holds of
// it, and the end block. 8-bit blocks must be uncompressed (a decoder would read ADPCM
// codes as samples); a block of type 9 that says 16 bits and encoding 0 holds 16-bit
// samples, as sox writes them.
bool probe_voc(std::string_view b, SoundProbe& out) {
    out.container = SoundContainer::VOC;
    std::string blocks;  // what is handed on before the samples' block
    std::string fields;  // the samples' block's type, size (put in below) and fields
    std::string_view data;
    size_t frame = 1;
    size_t at = kVocHeaderBytes;
    VocBlockAt v = voc_block(b, at);
    while (v.type == VOC_ASCII || v.type == VOC_REPEAT) {
        at += 4 + v.size;
        v = voc_block(b, at);
    }
    if (v.type == VOC_EXTENDED) {
        // Time constant, packing and stereo; then the samples, in a block of type 1 whose
        // own rate is not read.
        const VocBlockAt sound = voc_block(b, at + 4 + v.size);
        if (v.held.size() < 4 || sound.type != VOC_SOUND || sound.held.size() < 2) return SDL_SetError("%s", kNoSamples);
        if (byte_at(v.held, 2) != 0 || byte_at(sound.held, 1) != 0) return SDL_SetError("%s", kNotListed);
        const bool stereo = byte_at(v.held, 3) != 0;
        if (!sound_shape_acceptable(stereo ? 2 : 1, (stereo ? 128000000 : 256000000) / (65536 - int64_t{le16(v.held, 0)})))
            return false;
        blocks.push_back(static_cast<char>(VOC_EXTENDED));
        put_le(blocks, 4, 3);
        blocks += v.held.substr(0, 4);
        v = sound;
        frame = stereo ? 2 : 1;
        out.encoding = SoundEncoding::PCM;
        fields = v.held.substr(0, 2);
    } else if (v.type == VOC_SOUND) {
        if (v.held.size() < 2) return SDL_SetError("%s", kNoSamples);
        if (byte_at(v.held, 1) != 0) return SDL_SetError("%s", kNotListed);
        if (!sound_shape_acceptable(1, 1000000 / (256 - int64_t{byte_at(v.held, 0)}))) return false;
        out.encoding = SoundEncoding::PCM;
        fields = v.held.substr(0, 2);
    } else if (v.type == VOC_SOUND_II) {
        // Rate, bits, channels, encoding and four reserved bytes.
        if (v.held.size() < 12) return SDL_SetError("%s", kNoSamples);
        const uint32_t rate = le32(v.held, 0), bits = byte_at(v.held, 4), channels = byte_at(v.held, 5);
        uint32_t encoding = le16(v.held, 6);
        if (bits == 16 && encoding == kVocPcm8) encoding = kVocPcm16;
        switch (encoding) {
        case kVocPcm8:
        case kVocPcm16: out.encoding = SoundEncoding::PCM; break;
        case kVocAlaw: out.encoding = SoundEncoding::ALAW; break;
        case kVocUlaw: out.encoding = SoundEncoding::ULAW; break;
        default: return SDL_SetError("%s", kNotListed);
        }
        if (!sound_shape_acceptable(channels, rate)) return false;
        frame = size_t{channels} * (encoding == kVocPcm16 ? 2 : 1);
        put_le(fields, rate, 4);
        fields.push_back(static_cast<char>(bits));
        fields.push_back(static_cast<char>(channels));
        put_le(fields, encoding, 2);
        put_le(fields, 0, 4);
    } else {
        return SDL_SetError("%s", v.type == VOC_END ? kNoSamples : "a VOC block that is not supported");
    }
    data = v.held.substr(std::min(fields.size(), v.held.size()));
    data = data.substr(0, data.size() / frame * frame);
    if (data.empty()) return SDL_SetError("%s", kNoSamples);
    std::string& h = out.head;
    h = std::string(kVocMagic);
    put_le(h, kVocHeaderBytes, 2);
    put_le(h, kVocVersion, 2);
    put_le(h, kVocCheck, 2);
    h += blocks;
    h.push_back(static_cast<char>(v.type));
    put_le(h, static_cast<uint32_t>(fields.size() + data.size()), 3);
    h += fields;
    out.body = data;
    out.tail = std::string(1, static_cast<char>(VOC_END));
    return true;
}

// The stream's first page, whole and intact (the page libogg finds first), must open a
// stream and carry Vorbis's or Opus's identification.
bool probe_ogg(std::string_view b, SoundProbe& out) {
    out.container = SoundContainer::OGG;
    out.body = b;
    OggPages pages(b.substr(0, kOggLargestPage), kOggLargestPage);
    ogg_page page;
    if (!pages.next(page) || pages.start() != 0 || ogg_page_version(&page) != 0 || !ogg_page_bos(&page))
        return SDL_SetError("an Ogg stream without its first page");
    const std::string_view header(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    const std::string_view packet(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    const size_t segments = byte_at(header, 26);
    if (starts(packet, 0, kVorbisId)) {
        out.encoding = SoundEncoding::VORBIS;
        return true;
    }
    if (!starts(packet, 0, kOpusId)) return SDL_SetError("an Ogg stream of neither Vorbis nor Opus");
    out.encoding = SoundEncoding::OPUS;
    // The identification header alone on the page, as its decoder takes it: a whole
    // packet (the lacing values before its last are all 255) that is the page's only one.
    for (size_t i = 0; i + 1 < segments; ++i)
        if (byte_at(header, kOggPageHeaderBytes + i) != 255) return SDL_SetError("%s", kOpusHeadDamaged);
    if (segments == 0 || byte_at(header, kOggPageHeaderBytes + segments - 1) == 255 || packet.size() < kOpusHeadBytes)
        return SDL_SetError("%s", kOpusHeadDamaged);
    OpusHead head;
    return read_opus_head(packet, head);
}

}  // namespace

bool read_opus_head(std::string_view packet, OpusHead& out) {
    if (!starts(packet, 0, kOpusId) || packet.size() < kOpusHeadBytes) return SDL_SetError("%s", kOpusHeadDamaged);
    const uint32_t version = byte_at(packet, 8), channels = byte_at(packet, 9), mapping = byte_at(packet, 18);
    if (version > kOpusLastVersion) return SDL_SetError("an Ogg Opus stream of version %u, which is not supported", version);
    if (!sound_channels_acceptable(channels)) return false;
    out = OpusHead{};
    out.channels = static_cast<int>(channels);
    out.pre_skip = le16(packet, 10);
    out.input_rate = le32(packet, 12);
    out.gain = static_cast<int16_t>(le16(packet, 16));
    out.mapping = static_cast<int>(mapping);
    if (mapping == 0) {
        if (channels > 2 || packet.size() != kOpusHeadBytes) return SDL_SetError("%s", kOpusHeadDamaged);
        out.coupled = static_cast<int>(channels) - 1;
        return true;
    }
    // The stream counts, then for each channel its stream or 255 for silence.
    if (packet.size() != kOpusHeadBytes + 2 + channels) return SDL_SetError("%s", kOpusHeadDamaged);
    const uint32_t streams = byte_at(packet, 19), coupled = byte_at(packet, 20);
    if (streams == 0 || coupled > streams || streams + coupled > kOpusMaxStreams)
        return SDL_SetError("%s", kOpusHeadDamaged);
    out.streams = static_cast<int>(streams);
    out.coupled = static_cast<int>(coupled);
    for (size_t c = 0; c < channels; ++c) {
        const uint32_t to = byte_at(packet, 21 + c);
        if (to >= streams + coupled && to != kOpusSilentChannel) return SDL_SetError("%s", kOpusHeadDamaged);
        out.map[c] = static_cast<uint8_t>(to);
    }
    return true;
}

int opus_decode_rate(uint32_t input_rate) {
    for (const int rate : {8000, 12000, 16000, 24000})
        if (input_rate != 0 && input_rate <= static_cast<uint32_t>(rate)) return rate;
    return kOpusGranuleRate;
}

int64_t mp3_frame_bytes(std::string_view b) {
    // Kbit/s by bit rate index, for MPEG-1 and for MPEG-2 and 2.5; Hz by version and rate
    // index.
    static constexpr uint32_t kKbits[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                               {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static constexpr uint32_t kRates[4][3] = {{11025, 12000, 8000}, {}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    if (b.size() < 4 || byte_at(b, 0) != 0xFF || (byte_at(b, 1) & 0xE0) != 0xE0) return -1;
    const uint32_t version = (byte_at(b, 1) >> 3) & 3, layer = (byte_at(b, 1) >> 1) & 3;
    const uint32_t bitrate = byte_at(b, 2) >> 4, rate = (byte_at(b, 2) >> 2) & 3;
    if (version == 1 || layer != 1 || bitrate == 15 || rate == 3) return -1;
    if (bitrate == 0) return 0;
    const bool mpeg1 = version == 3;
    return (mpeg1 ? 144 : 72) * kKbits[mpeg1][bitrate] * 1000 / kRates[version][rate] + ((byte_at(b, 2) >> 1) & 1);
}

namespace {

// The size of the frame whose header is at `at` when it has the version, layer and rate
// of the one at `like`; 0 otherwise, and for a frame of free format, whose size no
// header gives.
size_t mp3_frame_like(std::string_view b, size_t at, size_t like) {
    if (at > b.size()) return 0;
    const int64_t size = mp3_frame_bytes(b.substr(at));
    return size > 0 && (byte_at(b, at + 1) & 0xFE) == (byte_at(b, like + 1) & 0xFE) &&
                   (byte_at(b, at + 2) & 0x0C) == (byte_at(b, like + 2) & 0x0C)
               ? static_cast<size_t>(size)
               : 0;
}

}  // namespace

size_t mp3_confirmed_frame(std::string_view b, size_t from, size_t to, size_t like) {
    for (size_t at = from; at < to; ++at) {
        if (byte_at(b, at) != 0xFF) continue;
        const size_t first = like == std::string_view::npos ? at : like;
        const size_t size = mp3_frame_like(b, at, first);
        if (size != 0 && (at + size == b.size() || mp3_frame_like(b, at + size, first) != 0)) return at;
    }
    return std::string_view::npos;
}

bool sound_channels_acceptable(int64_t channels) {
    if (channels < 1 || channels > kMaxSoundChannels)
        return SDL_SetError("%lld channels, outside 1 to %d", static_cast<long long>(channels), kMaxSoundChannels);
    return true;
}

bool sound_shape_acceptable(int64_t channels, int64_t rate) {
    if (!sound_channels_acceptable(channels)) return false;
    if (rate < kMinSoundRate || rate > kMaxSoundRate)
        return SDL_SetError("a rate of %lld Hz, outside %d to %d Hz", static_cast<long long>(rate), kMinSoundRate,
                            kMaxSoundRate);
    return true;
}

size_t sound_data_start(std::string_view b) {
    const size_t probe = std::min(b.size(), kTagProbeBytes);
    // ID3v2: "ID3", a version without 0xFF bytes, flags, and a size of four 7-bit bytes
    // that leaves out the 10-byte header and the 10-byte footer flagged by bit 4.
    if (probe >= 10 && starts(b, 0, "ID3") && byte_at(b, 3) != 0xFF && byte_at(b, 4) != 0xFF && byte_at(b, 6) < 0x80 &&
        byte_at(b, 7) < 0x80 && byte_at(b, 8) < 0x80 && byte_at(b, 9) < 0x80) {
        size_t start = 10 + (size_t{byte_at(b, 6)} << 21 | size_t{byte_at(b, 7)} << 14 | size_t{byte_at(b, 8)} << 7 |
                             byte_at(b, 9));
        if (byte_at(b, 5) & 0x10) start += 10;
        while (start < probe && b[start] == 0) ++start;
        return start;
    }
    // APE: "APETAGEX", version, a size that leaves out a version-2 header flagged by
    // the top bit of the flags, and eight reserved zero bytes.
    if (probe >= kApeHeaderBytes && starts(b, 0, "APETAGEX")) {
        const uint32_t version = le32(b, 8);
        if ((version == kApeVersion1 || version == kApeVersion2) && le32(b, 24) == 0 && le32(b, 28) == 0) {
            size_t start = le32(b, 12);
            if (version == kApeVersion2 && (le32(b, 20) & 0x80000000u)) start += kApeHeaderBytes;
            return start;
        }
    }
    return 0;
}

bool probe_sound_file(std::string_view bytes, const std::string& path, SoundProbe& out) {
    out = SoundProbe{};
    const std::string_view b = bytes.substr(std::min(sound_data_start(bytes), bytes.size()));
    if (b.size() >= 12 && starts(b, 0, "RIFF") && starts(b, 8, "WAVE")) return probe_wav(b, out);
    if (b.size() >= 12 && starts(b, 0, "FORM") && (starts(b, 8, "AIFF") || starts(b, 8, "AIFC")))
        return probe_aiff(b, out);
    if (starts(b, 0, ".snd")) return probe_au(b, out);
    if (starts(b, 0, kVocMagic)) return probe_voc(b, out);
    if (starts(b, 0, "OggS")) return probe_ogg(b, out);
    if (starts(b, 0, "fLaC")) {
        if (b.size() < 8 + kFlacStreamInfoBytes || (byte_at(b, 4) & 0x7F) != 0 ||
            (be16(b, 5) << 8 | byte_at(b, 7)) != kFlacStreamInfoBytes)
            return SDL_SetError("a FLAC stream without its STREAMINFO");
        out.container = SoundContainer::FLAC;
        out.encoding = SoundEncoding::FLAC;
        out.body = b;
        return true;
    }
    // An MP3 whose first frame is damaged, or an Ogg or MP3 stream that junk or a tag
    // stating too small a size puts other bytes before, begins at its first Ogg page or
    // at its first frame that the next confirms, whichever comes first, as other players
    // find them: a header at the first byte too must be confirmed (a damaged one, or
    // bytes that only look like one, would give the stream a shape its frames do not
    // have), but for one of free format, whose size no header gives. What a tag states as
    // its own is not searched: they skip it too.
    const size_t window = std::min(b.size(), kJunkBytes);
    const size_t mp3 = mp3_frame_bytes(b) == 0 ? 0 : mp3_confirmed_frame(b, 0, window);
    const size_t ogg = b.substr(0, std::min(window, mp3) + 3).find("OggS");
    if (ogg != std::string_view::npos && probe_ogg(b.substr(ogg), out)) return true;
    out = SoundProbe{};
    if (mp3 != std::string_view::npos) {
        out.container = SoundContainer::MP3;
        out.encoding = SoundEncoding::MP3;
        out.body = b.substr(mp3);
        return true;
    }
    const char* extension = file_extension(path);
    if (extension && SDL_strcasecmp(extension, "au") == 0) {
        out.container = SoundContainer::HEADERLESS_AU;
        out.encoding = SoundEncoding::ULAW;
        out.body = b;
        return true;
    }
    return SDL_SetError("%s", kNoSoundFile);
}

bool probe_wav_file(std::string_view bytes, SoundProbe& out) {
    out = SoundProbe{};
    const std::string_view b = bytes.substr(std::min(sound_data_start(bytes), bytes.size()));
    if (b.size() >= 12 && starts(b, 0, "RIFF") && starts(b, 8, "WAVE")) return probe_wav(b, out);
    return SDL_SetError("not a WAV file");
}

int64_t opus_packet_frames(std::string_view packet) {
    if (packet.empty()) return 0;
    // The table of contents: a configuration (SILK-only, hybrid or CELT-only, each of its
    // frame sizes), and the code of how many frames follow.
    static constexpr int64_t kSilk[4] = {480, 960, 1920, 2880}, kCelt[4] = {120, 240, 480, 960};
    const uint32_t toc = byte_at(packet, 0), config = toc >> 3, code = toc & 3;
    const int64_t frame = config < 12 ? kSilk[config & 3] : config < 16 ? kSilk[config & 1] : kCelt[config & 3];
    const int64_t count = code == 0 ? 1 : code < 3 ? 2 : packet.size() > 1 ? byte_at(packet, 1) & 0x3F : 0;
    return std::min(frame * count, kOpusMostPacketFrames);
}

namespace {

// The 48 kHz frames of the audio packets that end on an Ogg Opus page, the stream's
// first `packets_before` packets having ended on its earlier pages and its first
// `headers` being no audio. A packet begun on an earlier page counts as the most a packet
// holds.
int64_t opus_page_frames(const ogg_page& page, uint64_t packets_before, uint64_t headers) {
    const size_t segments = static_cast<size_t>(page.header[26]);
    const std::string_view body(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    int64_t frames = 0;
    size_t begin = 0, at = 0;
    uint64_t index = packets_before;
    bool continued = ogg_page_continued(&page) != 0;
    for (size_t i = 0; i < segments; ++i) {
        const size_t lacing = page.header[kOggPageHeaderBytes + i];
        at += lacing;
        if (lacing == 255) continue;
        if (index++ >= headers)
            frames += continued ? kOpusMostPacketFrames : opus_packet_frames(body.substr(begin, at - begin));
        continued = false;
        begin = at;
    }
    return frames;
}

}  // namespace

int64_t ogg_stated_frames(std::string_view b, uint64_t* checked) {
    // The streams that play, in order: of each group of first pages (a link of a chain),
    // the first of the file's codec (Vorbis), or the first if it is of the file's codec
    // (Opus), as their readers take them; the group's other streams are not heard. The
    // links play in turn, each at the first's rate, up to the first of a shape that cannot
    // be played; each adds its frames once it can take no more pages.
    struct Link {
        uint32_t serial = 0;
        int64_t rate = 0;           // the frames per second it plays
        int64_t granule_rate = 0;   // the frames per second of its granule positions
        int64_t skipped = 0;        // granule frames its decoder gives before its first
        int64_t packet_frames = 0;  // Vorbis: the most an audio packet adds
        uint64_t header_packets = 0;
        uint64_t packets = 0;  // whole packets its pages have ended so far
        int64_t start = -1;    // the granule position of its first frame, once known
        int64_t end = 0;       // the last granule position of its pages
    };
    double frames = 0;
    int64_t first_rate = 0;
    std::optional<Link> link;  // the current group's stream that plays
    const auto link_ends = [&] {
        if (link && link->start >= 0 && link->end - link->skipped > link->start)
            frames += static_cast<double>(link->end - link->skipped - link->start) * static_cast<double>(first_rate) /
                      static_cast<double>(link->granule_rate);
        link.reset();
    };
    bool in_first_pages = false, group_has_link = false, unplayable = false, opus = false;
    uint32_t last_serial = 0;  // of the last group's first stream
    OggPages pages(b, kOggCheckedPerByte * b.size());
    ogg_page page;
    for (bool first_page = true; !unplayable && pages.next(page); first_page = false) {
        if (ogg_page_version(&page) != 0) continue;  // a version libogg refuses
        const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(&page));
        if (ogg_page_bos(&page)) {
            const bool group_begins = !in_first_pages;
            if (group_begins) {
                link_ends();
                group_has_link = false;
            }
            in_first_pages = true;
            const std::string_view packet(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
            OpusHead head;
            const bool is_vorbis = starts(packet, 0, kVorbisId) && packet.size() >= kVorbisIdBytes;
            const bool is_opus = !is_vorbis && read_opus_head(packet, head);
            if (first_page) opus = is_opus;
            // An Opus link ends where a stream of another codec or its own first page comes.
            if (opus && group_begins && (!is_opus || (!first_page && serial == last_serial))) unplayable = true;
            if (group_begins) last_serial = serial;
            if (group_has_link || (opus ? !group_begins || !is_opus : !is_vorbis)) {
                if (link && link->serial == serial) link_ends();  // its later pages are another stream's
                continue;
            }
            group_has_link = true;
            link = Link{};
            link->serial = serial;
            if (opus) {
                link->rate = opus_decode_rate(head.input_rate);
                link->granule_rate = kOpusGranuleRate;
                link->skipped = head.pre_skip;
                link->header_packets = kOpusHeaderPackets;
            } else {
                const uint32_t channels = byte_at(packet, 11);
                link->rate = link->granule_rate = le32(packet, 12);
                unplayable = channels < 1 || channels > static_cast<uint32_t>(kMaxSoundChannels) ||
                             link->rate < kMinSoundRate || link->rate > kMaxSoundRate;
                link->packet_frames =
                    int64_t{1} << (std::clamp(byte_at(packet, 28) >> 4, 1u, kVorbisLargestBlockPower) - 1);
                link->header_packets = kVorbisHeaderPackets;
            }
            if (first_rate == 0) first_rate = link->rate;
        } else {
            in_first_pages = false;
        }
        if (!link || link->serial != serial) continue;
        Link& l = *link;
        const uint64_t before = l.packets;
        l.packets += static_cast<uint64_t>(ogg_page_packets(&page));
        const int64_t granule = ogg_page_granulepos(&page);
        if (granule <= 0) continue;  // none (-1), or the headers' pages
        if (l.start < 0 && opus) {
            // Placed as the reader places it: the first audio page's granule position less
            // the frames of its packets, or 0 where they are more.
            const int64_t frames_on_page = opus_page_frames(page, before, l.header_packets);
            l.start = granule < frames_on_page ? 0 : granule - frames_on_page;
        } else if (l.start < 0) {
            // A stream may begin at a later granule position than its frames account for
            // (one cut from a broadcast): its first audio page's frames are at most its
            // audio packets' most, so its start is no earlier than what they leave.
            const uint64_t audio = l.packets - std::min(l.packets, std::max(before, l.header_packets));
            const uint64_t counted = std::min<uint64_t>(audio, INT64_MAX >> kVorbisLargestBlockPower);
            const int64_t most = static_cast<int64_t>(counted) * l.packet_frames;
            l.start = granule > most ? granule - most : 0;
        }
        l.end = granule;
    }
    if (checked) *checked = pages.checked();
    if (pages.over()) return 0;
    if (!unplayable) link_ends();
    return frames >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(frames);
}

std::vector<size_t> ogg_link_starts(std::string_view b) {
    std::vector<size_t> starts{0};
    std::vector<int> serials;  // of the link's first pages
    OggPages pages(b, kOggCheckedPerByte * b.size());
    ogg_page page;
    bool in_first_pages = true;
    while (pages.next(page)) {
        const bool first_page = ogg_page_bos(&page) != 0;
        const int serial = ogg_page_serialno(&page);
        // A first page of a stream the link has (a file glued to itself) begins no link,
        // as its decoder takes it.
        if (first_page && std::find(serials.begin(), serials.end(), serial) == serials.end()) {
            if (!in_first_pages) {
                starts.push_back(pages.start());
                serials.clear();
            }
            if (serials.size() < kOggStreamsPerLink) serials.push_back(serial);
        }
        in_first_pages = first_page;
    }
    if (pages.over()) starts.resize(1);
    return starts;
}

std::vector<std::string_view> ogg_page_runs(std::string_view b) {
    std::vector<std::string_view> runs;
    OggPages pages(b, kOggCheckedPerByte * b.size() + kOggSearchAllowance);
    ogg_page page;
    while (pages.next(page)) {
        const size_t length = static_cast<size_t>(page.header_len) + static_cast<size_t>(page.body_len);
        if (!runs.empty() && runs.back().data() + runs.back().size() == b.data() + pages.start())
            runs.back() = std::string_view(runs.back().data(), runs.back().size() + length);
        else
            runs.push_back(b.substr(pages.start(), length));
    }
    return runs;
}

}  // namespace zvb
