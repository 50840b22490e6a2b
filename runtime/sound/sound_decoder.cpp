// Sound files' samples read in order: libvorbisfile, libopus (its Ogg pages read by
// libogg), libFLAC, libmpg123 or libsndfile from memory, or our ADPCM reader.
#include "sound/sound_decoder.h"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <ogg/ogg.h>
#include <opus_multistream.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sound/ogg_pages.h"

namespace zvb {

namespace {

// Frames converted at a time, where a chained file's later link goes through SDL's
// conversion.
constexpr size_t kFloatChunkFrames = 1024;

constexpr const char* kNoSamples = "no samples";

// Channels in Vorbis's order (Vorbis, and Opus of mapping family 1) put in WAV's, as the
// WAV file of the same channels plays: Vorbis has the centre between the front pair and
// the low-frequency channel last. WAV's order is SDL's for 4, 6, 7 and 8 channels; SDL
// takes the third of 3 and of 5 for low frequencies, so a centre there plays as those,
// as it does from a WAV file. For each count, the Vorbis channel that each channel takes.
constexpr uint8_t kVorbisToSdl[kMaxSoundChannels + 1][kMaxSoundChannels] = {
    {},
    {0},
    {0, 1},
    {0, 2, 1},                 // L R C from L C R
    {0, 1, 2, 3},              // quadraphonic: the same
    {0, 2, 1, 3, 4},           // FL FR C BL BR
    {0, 2, 1, 5, 3, 4},        // 5.1: FL FR C LFE BL BR
    {0, 2, 1, 6, 5, 3, 4},     // 6.1: FL FR C LFE BC SL SR
    {0, 2, 1, 7, 5, 6, 3, 4},  // 7.1: FL FR C LFE BL BR SL SR
};

// The words for a file that the probe passed and its decoder still refused.
const char* cannot_decode(SoundContainer c) {
    switch (c) {
    case SoundContainer::WAV: return "a WAV file that cannot be decoded";
    case SoundContainer::AIFF: return "an AIFF file that cannot be decoded";
    case SoundContainer::AU:
    case SoundContainer::HEADERLESS_AU: return "an AU file that cannot be decoded";
    case SoundContainer::VOC: return "a VOC file that cannot be decoded";
    case SoundContainer::OGG: return "an Ogg Opus stream that cannot be decoded";
    case SoundContainer::FLAC: return "a FLAC stream that cannot be decoded";
    case SoundContainer::MP3: return "an MP3 stream that cannot be decoded";
    }
    return "a sound file that cannot be decoded";
}

// libsndfile's container for each of ours: what it found must be what the probe said.
int sndfile_container(SoundContainer c) {
    switch (c) {
    case SoundContainer::WAV: return SF_FORMAT_WAV;
    case SoundContainer::AIFF: return SF_FORMAT_AIFF;
    case SoundContainer::AU: return SF_FORMAT_AU;
    case SoundContainer::VOC: return SF_FORMAT_VOC;
    case SoundContainer::HEADERLESS_AU: return SF_FORMAT_RAW;
    case SoundContainer::OGG:   // libvorbisfile's and libopus's
    case SoundContainer::FLAC:
    case SoundContainer::MP3: return 0;  // libFLAC's and libmpg123's
    }
    return 0;
}

// Whether libsndfile's encoding is the probe's.
bool encoding_matches(int subtype, SoundEncoding e) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return e == SoundEncoding::PCM;
    case SF_FORMAT_FLOAT: return e == SoundEncoding::FLOAT;
    case SF_FORMAT_ULAW: return e == SoundEncoding::ULAW;
    case SF_FORMAT_ALAW: return e == SoundEncoding::ALAW;
    default: return false;
    }
}

// How libsndfile's samples are read.
enum class ReadAs { SHORT, INT, FLOAT };

ReadAs read_as(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32: return ReadAs::INT;
    case SF_FORMAT_FLOAT: return ReadAs::FLOAT;
    default: return ReadAs::SHORT;
    }
}

SDL_AudioFormat format_of(ReadAs r) {
    return r == ReadAs::INT ? SDL_AUDIO_S32 : r == ReadAs::FLOAT ? SDL_AUDIO_F32 : SDL_AUDIO_S16;
}

int16_t float_to_short(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int16_t>(std::clamp(std::lrint(v * 32767.0f), -32768L, 32767L));
}

}  // namespace

// How a file's samples are read, whatever reads them.
struct SoundDecoder::Reader {
    virtual ~Reader() = default;
    virtual size_t read(Uint8* to, size_t frames) = 0;
    virtual bool rewind() = 0;
};

namespace {

// libsndfile reading the probe's header, body and tail, the body's bytes outliving it.
// Opened again to go back to the start: what its seek costs differs with the encoding,
// an opening of what opened once does not.
struct LibsndfileReader final : SoundDecoder::Reader {
    std::string head, tail;
    std::string_view body;
    sf_count_t at = 0;
    SF_VIRTUAL_IO io{};
    SF_INFO given{};  // what the opening is told (a headerless file's shape)
    SF_INFO info{};   // what it found
    SNDFILE* file = nullptr;
    ReadAs how = ReadAs::SHORT;
    int channels = 1;
    sf_count_t frames = 0;  // what the file states of its length

    ~LibsndfileReader() override {
        if (file) sf_close(file);
    }
    sf_count_t size() const { return static_cast<sf_count_t>(head.size() + body.size() + tail.size()); }

    static LibsndfileReader& of(void* user) { return *static_cast<LibsndfileReader*>(user); }
    static sf_count_t length(void* user) { return of(user).size(); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        LibsndfileReader& r = of(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.at : r.size();
        // Past the end is allowed, as in a file, and reads nothing.
        if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
        r.at = base + offset;
        return r.at;
    }
    static sf_count_t read_bytes(void* to, sf_count_t count, void* user) {
        LibsndfileReader& r = of(user);
        char* out = static_cast<char*>(to);
        sf_count_t done = 0;
        const std::string_view parts[] = {r.head, r.body, r.tail};
        while (done < count && r.at < r.size()) {
            sf_count_t from = r.at;
            size_t p = 0;
            while (from >= static_cast<sf_count_t>(parts[p].size())) from -= static_cast<sf_count_t>(parts[p++].size());
            const sf_count_t n = std::min(count - done, static_cast<sf_count_t>(parts[p].size()) - from);
            std::memcpy(out + done, parts[p].data() + from, static_cast<size_t>(n));
            done += n;
            r.at += n;
        }
        return done;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return of(user).at; }

    size_t read(Uint8* to, size_t frames) override {
        const sf_count_t want = static_cast<sf_count_t>(frames);
        sf_count_t got = 0;
        switch (how) {
        case ReadAs::SHORT: got = sf_readf_short(file, reinterpret_cast<short*>(to), want); break;
        case ReadAs::INT: got = sf_readf_int(file, reinterpret_cast<int*>(to), want); break;
        case ReadAs::FLOAT: {
            got = sf_readf_float(file, reinterpret_cast<float*>(to), want);
            float* samples = reinterpret_cast<float*>(to);
            for (sf_count_t i = 0; i < got * channels; ++i)
                if (!std::isfinite(samples[i])) samples[i] = 0.0f;
            break;
        }
        }
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
    bool open() {
        if (file) sf_close(file);
        at = 0;
        info = given;
        file = sf_open_virtual(&io, SFM_READ, &info, this);
        return file != nullptr;
    }
    bool rewind() override {
        const SF_INFO was = info;
        return open() && info.format == was.format && info.channels == was.channels &&
               info.samplerate == was.samplerate;
    }
};

// A reader of codecs decoded a block at a time (ADPCM's blocks, FLAC's frames): each
// block is decoded whole in the decoder's format and read out in turn.
struct BlockReader : SoundDecoder::Reader {
    size_t frame_bytes = 0;
    std::vector<Uint8> block;            // the last block decoded
    size_t block_frames = 0, taken = 0;  // its frames, and those already read

    // Decodes the next block into `block` and `block_frames` (which may stay 0); false
    // where nothing more can be decoded.
    virtual bool next_block() = 0;

    size_t read(Uint8* to, size_t frames) override {
        size_t done = 0;
        while (done < frames) {
            if (taken == block_frames) {
                block_frames = taken = 0;
                if (!next_block()) break;
                continue;
            }
            const size_t n = std::min(frames - done, block_frames - taken);
            std::memcpy(to + done * frame_bytes, block.data() + taken * frame_bytes, n * frame_bytes);
            done += n;
            taken += n;
        }
        return done;
    }
};

// Our reading of ADPCM blocks, up to the sound's length: the frames the fact chunk
// counts, where it counts some and no more than the blocks hold (as SDL's "truncate" and
// "ignorezero" readings of SDL_HINT_WAVE_FACT_CHUNK take it: a count of 0 is a writer that
// never filled it in), else every frame of the blocks. Past the length, the last block
// holds the encoder's padding (sox reads it as sound: 43 ms at 8 kHz).
struct AdpcmReader final : BlockReader {
    AdpcmFormat format;
    std::string_view data;
    size_t next = 0;    // offset of the next block in `data`
    int64_t length = 0;  // the frames to give
    int64_t given = 0;   // of them, those decoded so far

    bool next_block() override {
        if (next >= data.size() || given >= length) return false;
        const size_t bytes = std::min(format.block_bytes, data.size() - next);
        block.resize(format.frames_per_block * frame_bytes);
        block_frames = adpcm_decode_block(format, reinterpret_cast<const uint8_t*>(data.data()) + next, bytes,
                                          reinterpret_cast<int16_t*>(block.data()));
        block_frames = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(block_frames), length - given));
        given += static_cast<int64_t>(block_frames);
        next += bytes;
        return true;
    }
    bool rewind() override {
        next = 0;
        given = 0;
        block_frames = taken = 0;
        return true;
    }
    // The frames the blocks hold.
    int64_t block_total() const {
        const size_t whole = data.size() / format.block_bytes;
        return static_cast<int64_t>(whole * format.frames_per_block +
                                    adpcm_block_frames(format, data.size() % format.block_bytes));
    }
};

// libmpg123 reading an MP3 stream from memory a frame at a time, as 16-bit samples at the
// rate and channels of its first frame; frames that change the channels (a stream glued
// to another) are converted to the first's. An encoder's delay and padding are cut where
// the stream's LAME/Xing header states them (gapless decoding).
//
// Past damage it goes on as other players do, losing what was damaged. libmpg123 takes
// the first header its resync finds for a frame, unconfirmed, of any layer and rate: a
// false one in the damage swallows the real frames its size spans, or ends the stream
// when it would run past the file's end. So a frame of another layer, version or rate
// than the first is taken for damage, and where one comes or decoding ends, it starts
// again at the next frame past it that the one after it confirms (the following header
// where its size says); a stream of another rate glued on ends there.
struct Mp3Reader final : BlockReader {
    std::string_view whole, bytes;  // the file, and what the decoder now reads of it
    off_t at = 0;
    mpg123_handle* mh = nullptr;
    long rate = 0;
    int channels = 0, version = 0;
    bool ended = false;

    ~Mp3Reader() override {
        if (mh) mpg123_delete(mh);
    }
    static Mp3Reader& of(void* user) { return *static_cast<Mp3Reader*>(user); }
    static ssize_t read_bytes(void* user, void* to, size_t count) {
        Mp3Reader& r = of(user);
        const size_t n = std::min(count, r.bytes.size() - std::min(r.bytes.size(), static_cast<size_t>(r.at)));
        if (n > 0) std::memcpy(to, r.bytes.data() + r.at, n);
        r.at += static_cast<off_t>(n);
        return static_cast<ssize_t>(n);
    }
    static off_t seek(void* user, off_t offset, int whence) {
        Mp3Reader& r = of(user);
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.at : static_cast<off_t>(r.bytes.size());
        if (offset < -base || offset > std::numeric_limits<off_t>::max() - base) return -1;
        return r.at = base + offset;
    }

    // The decoder reads the file from `from` on, giving out the first frame's shape once
    // that is known. One handle serves every start: libmpg123 builds its tables when a
    // handle is made, and closing its stream (which a new reader implies) resets the
    // decoding and keeps the settings and the shape given out.
    bool start(size_t from) {
        if (!mh) {
            static const bool initialised = mpg123_init() == MPG123_OK;
            mh = initialised ? mpg123_new(nullptr, nullptr) : nullptr;
            if (!mh) return false;
            // Quiet (its notes would go to standard error); gapless decoding is its
            // default. A resync searches to the end of the file (by default it gives up
            // after 1 KB).
            mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
            mpg123_param(mh, MPG123_RESYNC_LIMIT, -1, 0);
            mpg123_format_none(mh);
            const long* rates = nullptr;
            size_t count = 0;
            mpg123_rates(&rates, &count);
            for (size_t i = 0; i < count; ++i)
                mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        }
        bytes = whole.substr(from);
        at = 0;
        return mpg123_replace_reader_handle(mh, read_bytes, seek, nullptr) == MPG123_OK &&
               mpg123_open_handle(mh, this) == MPG123_OK;
    }
    bool open() {
        if (!start(0)) return SDL_SetError("%s", cannot_decode(SoundContainer::MP3));
        int encoding = 0;
        mpg123_frameinfo info{};
        if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || mpg123_info(mh, &info) != MPG123_OK)
            return SDL_SetError("%s", kNoSamples);
        version = info.version;
        frame_bytes = static_cast<size_t>(channels) * sizeof(int16_t);
        // The first frame's shape is the only one given out from now on.
        mpg123_format_none(mh);
        mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
        return true;
    }
    // On from the frame the decoder is at, or last read: at the next confirmed frame past
    // it, if the file has one.
    bool go_on() {
        const size_t from = static_cast<size_t>(bytes.data() - whole.data());
        const off_t last = mpg123_framepos(mh);
        const size_t f = mp3_confirmed_frame(whole, from + (last > 0 ? static_cast<size_t>(last) : 0) + 1,
                                             whole.size(), 0);
        return f != std::string_view::npos && start(f);
    }
    bool next_block() override {
        if (ended) return false;
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t n = 0;
        const int result = mpg123_decode_frame(mh, &number, &audio, &n);
        if (result == MPG123_NEW_FORMAT) return true;  // the frame comes with the next call
        mpg123_frameinfo info{};
        if (result == MPG123_OK && mpg123_info(mh, &info) == MPG123_OK && info.layer == 3 &&
            info.version == version && info.rate == rate) {
            block.assign(audio, audio + n);
            block_frames = n / frame_bytes;
            return true;
        }
        // Damage, the end, or where it can no longer be decoded.
        ended = !go_on();
        return true;
    }
    bool rewind() override {
        block_frames = taken = 0;
        ended = !start(0);
        return !ended;
    }
};

// libvorbisfile reading an Ogg Vorbis stream from memory, as 16-bit samples (clipped) in
// SDL's channel order at the rate and channels of its first link. Every link of a chained
// stream plays in turn; from the first whose rate or channels differ on, the samples go
// through SDL's conversion to the first link's shape. A link of a shape outside the
// limits ends the stream there.
//
// The stream is read as a network stream is, in order and without a seek callback:
// opened seekable, libvorbisfile (1.3.7) maps every link of a chain when it opens, keeps
// the headers it read of later links when a link after them fails (a chain cut short
// leaks them, and ov_clear cannot reach them), and starts at the last link. So it is
// opened again to go back to the start, and the file's stated length is read from its
// pages (ogg_stated_frames), not asked of libvorbisfile.
//
// libvorbisfile is given the file's pages only (ogg_page_runs, found once when the
// decoder opens): past the end of a stream it looks for a next link, and in bytes that
// hold capture patterns but no pages ("OggS" repeated) it checksummed each page that a
// pattern claims, a thousand times the bytes' size, and on the mixing thread when the
// file plays as music.
struct VorbisReader final : SoundDecoder::Reader {
    std::vector<std::string_view> runs;
    size_t run = 0, at = 0;  // the next byte handed over: in runs[run], at `at`
    OggVorbis_File file{};
    bool opened = false;
    int channels = 0;
    long rate = 0;
    SDL_AudioStream* convert = nullptr;  // once a link of another shape has come
    std::vector<float> floats;           // a link's samples on their way to `convert`
    bool ended = false;

    ~VorbisReader() override {
        if (opened) ov_clear(&file);
        SDL_DestroyAudioStream(convert);
    }
    // libvorbisfile reads bytes (items of size 1).
    static size_t read_bytes(void* to, size_t size, size_t count, void* user) {
        VorbisReader& r = *static_cast<VorbisReader*>(user);
        if (size == 0) return 0;
        const size_t want = count * size;
        size_t done = 0;
        while (r.run < r.runs.size() && done < want) {
            const std::string_view from = r.runs[r.run].substr(r.at, want - done);
            std::memcpy(static_cast<char*>(to) + done, from.data(), from.size());
            done += from.size();
            r.at += from.size();
            if (r.at == r.runs[r.run].size()) {
                ++r.run;
                r.at = 0;
            }
        }
        return done / size;
    }

    // Opens the stream at its first byte; the first link's shape is the stream's.
    bool open() {
        if (opened) ov_clear(&file);
        opened = false;
        run = at = 0;
        const ov_callbacks callbacks{read_bytes, nullptr, nullptr, nullptr};
        if (ov_open_callbacks(this, &file, nullptr, 0, callbacks) != 0) return SDL_SetError("a Vorbis stream cut short or damaged");
        opened = true;
        const vorbis_info* info = ov_info(&file, -1);
        if (!info) return SDL_SetError("a Vorbis stream cut short or damaged");
        channels = info->channels;
        rate = info->rate;
        return true;
    }
    // The samples of a link of another shape, given to the conversion.
    bool convert_link(float** pcm, long n, const vorbis_info& info) {
        const SDL_AudioSpec from{SDL_AUDIO_F32, info.channels, static_cast<int>(info.rate)};
        const SDL_AudioSpec to{SDL_AUDIO_S16, channels, static_cast<int>(rate)};
        if (!convert && !(convert = SDL_CreateAudioStream(&from, &to))) return false;
        if (!SDL_SetAudioStreamFormat(convert, &from, &to)) return false;
        const uint8_t* order = kVorbisToSdl[info.channels];
        floats.resize(static_cast<size_t>(n) * static_cast<size_t>(info.channels));
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < info.channels; ++c) floats[static_cast<size_t>(i * info.channels + c)] = pcm[order[c]][i];
        return SDL_PutAudioStreamData(convert, floats.data(), static_cast<int>(floats.size() * sizeof(float)));
    }
    size_t read(Uint8* to, size_t frames) override {
        int16_t* out = reinterpret_cast<int16_t*>(to);
        const int frame = channels * static_cast<int>(sizeof(int16_t));
        size_t done = 0;
        while (done < frames) {
            if (convert) {
                // What the conversion holds comes first.
                const int got = SDL_GetAudioStreamData(
                    convert, out + done * channels,
                    static_cast<int>(std::min<size_t>(frames - done, kFloatChunkFrames)) * frame);
                if (got > 0) {
                    done += static_cast<size_t>(got / frame);
                    continue;
                }
            }
            if (ended) break;
            float** pcm = nullptr;
            const long n = ov_read_float(&file, &pcm, static_cast<int>(std::min<size_t>(frames - done, 4096)), nullptr);
            if (n == OV_HOLE) continue;  // a gap in the stream: decoding goes on past it
            const vorbis_info* info = n > 0 ? ov_info(&file, -1) : nullptr;  // the link being read
            const bool usable = info && sound_shape_acceptable(info->channels, info->rate);
            const bool converted = usable && (convert || info->channels != channels || info->rate != rate);
            if (!usable || (converted && !convert_link(pcm, n, *info))) {
                // The end, or where it can no longer be decoded: what the conversion
                // holds back is read out.
                ended = true;
                if (convert) SDL_FlushAudioStream(convert);
                continue;
            }
            if (converted) continue;
            const uint8_t* order = kVorbisToSdl[channels];
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) out[(done + i) * channels + c] = float_to_short(pcm[order[c]][i]);
            done += static_cast<size_t>(n);
        }
        return done;
    }
    bool rewind() override {
        SDL_DestroyAudioStream(convert);
        convert = nullptr;
        ended = false;
        const int was_channels = channels;
        const long was_rate = rate;
        return open() && channels == was_channels && rate == was_rate;
    }
};

// A FLAC frame's samples interleaved as `T`, each raised by `shift` bits.
template <typename T>
void interleave(const FLAC__int32* const samples[], size_t frames, size_t channels, int shift, Uint8* to) {
    T* out = reinterpret_cast<T*>(to);
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels; ++c)
            out[i * channels + c] =
                static_cast<T>(static_cast<int32_t>(static_cast<uint32_t>(samples[c][i]) << shift));
}

// libFLAC reading a native FLAC stream from memory: samples of up to 16 bits as 16-bit
// integers, wider ones as 32-bit integers, raised to the top of their word. A frame of
// other channels or another sample size than the stream declares ends it.
struct FlacReader final : BlockReader {
    std::string_view bytes;
    size_t at = 0;
    FLAC__StreamDecoder* decoder = nullptr;
    int channels = 0, bits = 0;
    unsigned rate = 0;
    uint64_t total = 0;
    bool ended = false;

    ~FlacReader() override {
        if (decoder) FLAC__stream_decoder_delete(decoder);
    }
    static FlacReader& of(void* user) { return *static_cast<FlacReader*>(user); }
    static FLAC__StreamDecoderReadStatus read_bytes(const FLAC__StreamDecoder*, FLAC__byte to[], size_t* count,
                                                    void* user) {
        FlacReader& r = of(user);
        const size_t n = std::min(*count, r.bytes.size() - r.at);
        std::memcpy(to, r.bytes.data() + r.at, n);
        r.at += n;
        *count = n;
        return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* user) {
        FlacReader& r = of(user);
        if (offset > r.bytes.size()) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        r.at = static_cast<size_t>(offset);
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user) {
        *offset = of(user).at;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* size, void* user) {
        *size = of(user).bytes.size();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool eof(const FLAC__StreamDecoder*, void* user) { return of(user).at >= of(user).bytes.size(); }
    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const samples[], void* user) {
        FlacReader& r = of(user);
        if (static_cast<int>(frame->header.channels) != r.channels ||
            static_cast<int>(frame->header.bits_per_sample) != r.bits)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        const size_t n = frame->header.blocksize, ch = static_cast<size_t>(r.channels);
        r.block.resize(n * r.frame_bytes);
        if (r.bits <= 16) {
            interleave<int16_t>(samples, n, ch, 16 - r.bits, r.block.data());
        } else {
            interleave<int32_t>(samples, n, ch, 32 - r.bits, r.block.data());
        }
        r.block_frames = n;
        r.taken = 0;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* user) {
        FlacReader& r = of(user);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO || r.channels != 0) return;
        r.channels = static_cast<int>(m->data.stream_info.channels);
        r.bits = static_cast<int>(m->data.stream_info.bits_per_sample);
        r.rate = m->data.stream_info.sample_rate;
        r.total = m->data.stream_info.total_samples;
        r.frame_bytes = static_cast<size_t>(r.channels) * (r.bits <= 16 ? sizeof(int16_t) : sizeof(int32_t));
    }
    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}  // it resyncs

    bool open() {
        decoder = FLAC__stream_decoder_new();
        if (!decoder || FLAC__stream_decoder_init_stream(decoder, read_bytes, seek, tell, length, eof, write,
                                                         metadata, error, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return SDL_SetError("a FLAC decoder could not be started");
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder) || channels == 0)
            return SDL_SetError("a FLAC stream without its STREAMINFO");
        return true;
    }
    bool next_block() override {
        if (ended) return false;
        // At the end of the stream, or where it can no longer be decoded, what this call
        // decoded is still read.
        const bool ok = FLAC__stream_decoder_process_single(decoder);
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder);
        ended = !ok || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED;
        return true;
    }
    // Back to the first byte, to read the stream again from its metadata, as it was read
    // first (libFLAC's seek searches the stream).
    bool rewind() override {
        block_frames = taken = 0;
        ended = false;
        return FLAC__stream_decoder_reset(decoder) != 0;
    }
};

// libopus decoding one Ogg Opus stream from memory, its pages read by libogg in work
// bounded by the file's size, as 16-bit samples in SDL's channel order at the rate
// opus_decode_rate gives. It plays as opusdec does: the pre-skip is cut from the start;
// the granule position of the stream's last page cuts the end of that page's samples,
// and never what the pages before it gave (a last page that goes back plays none of
// its own); a page lost (a gap in the pages' numbers) is passed over, and so is a packet
// that does not decode; the stream's first page coming again (a file glued to itself)
// ends it. Read in order, and opened again to go back to the start.
struct OpusReader final : BlockReader {
    std::string_view bytes;
    std::unique_ptr<OggPages> pages;
    ogg_stream_state stream{};
    bool stream_open = false;
    OpusMSDecoder* decoder = nullptr;
    OpusHead head;
    int rate = kOpusGranuleRate;
    int64_t step = 1;                       // 48 kHz frames a decoded frame spans
    uint32_t serial = 0;
    int headers = 0;                        // of the stream's two header packets, those read
    int64_t position = 0;                   // 48 kHz frames decoded since the stream's start
    int64_t start = -1;                     // its first frame's granule position, once known
    int64_t end = -1;                       // where its last page ends it (from its start)
    std::vector<std::string> packets;       // the audio packets of the page last read
    size_t next_packet = 0;
    std::vector<int16_t> pcm;               // a packet's frames as decoded

    ~OpusReader() override {
        if (stream_open) ogg_stream_clear(&stream);
        if (decoder) opus_multistream_decoder_destroy(decoder);
    }

    // Opens the stream of the first page, which the probe found to be Opus's.
    bool open() {
        if (stream_open) ogg_stream_clear(&stream);
        stream_open = false;
        pages = std::make_unique<OggPages>(bytes, kOggCheckedPerByte * bytes.size());
        headers = 0;
        position = 0;
        start = end = -1;
        packets.clear();
        next_packet = 0;
        ogg_page page;
        if (!pages->next(page) || !ogg_page_bos(&page)) return SDL_SetError("%s", cannot_decode(SoundContainer::OGG));
        serial = static_cast<uint32_t>(ogg_page_serialno(&page));
        stream_open = ogg_stream_init(&stream, static_cast<int>(serial)) == 0;
        if (!stream_open || !take_page(page) || headers == 0) return SDL_SetError("%s", cannot_decode(SoundContainer::OGG));
        rate = opus_decode_rate(head.input_rate);
        step = kOpusGranuleRate / rate;
        if (decoder) opus_multistream_decoder_destroy(decoder);
        int error = 0;
        decoder = opus_multistream_decoder_create(rate, head.channels, head.streams, head.coupled, head.map, &error);
        if (!decoder || error != OPUS_OK) return SDL_SetError("%s", cannot_decode(SoundContainer::OGG));
        opus_multistream_decoder_ctl(decoder, OPUS_SET_GAIN(head.gain));
        frame_bytes = static_cast<size_t>(head.channels) * sizeof(int16_t);
        pcm.resize(static_cast<size_t>(kOpusMostPacketFrames) * static_cast<size_t>(head.channels));
        return true;
    }

    // Takes in a page of the stream: its audio packets are then read in turn. False where
    // the stream can no longer be read.
    bool take_page(ogg_page& page) {
        if (ogg_page_bos(&page) && headers > 0) return false;  // the stream from its start again
        if (ogg_stream_pagein(&stream, &page) != 0) return true;  // not one the stream takes
        packets.clear();
        next_packet = 0;
        int64_t frames = 0;
        ogg_packet p;
        for (int got; (got = ogg_stream_packetout(&stream, &p)) != 0;) {
            if (got < 0) continue;  // a page lost before this one
            const std::string_view packet(reinterpret_cast<const char*>(p.packet), static_cast<size_t>(p.bytes));
            if (headers == 0) {
                if (!read_opus_head(packet, head)) return false;
                ++headers;
            } else if (headers == 1) {
                ++headers;  // the comments
            } else if (!packet.empty()) {
                // An empty packet holds no frames (it has no table of contents), and the
                // granule positions count none for it; libopus would take it for a lost
                // packet and make up 120 ms of sound in its place.
                frames += opus_packet_frames(packet);
                packets.emplace_back(packet);
            }
        }
        const int64_t granule = ogg_page_granulepos(&page);
        if (packets.empty() || granule < 0) return true;
        // The first page of audio places the stream's start: its granule position less its
        // frames, or 0 where they are more (the page is then also the last, and its
        // position cuts its end).
        if (start < 0) start = granule < frames ? 0 : granule - frames;
        if (ogg_page_eos(&page)) end = granule - start;
        return true;
    }

    bool next_block() override {
        while (true) {
            if (next_packet == packets.size()) {
                ogg_page page;
                do {
                    if (end >= 0 || !pages->next(page)) return false;
                } while (static_cast<uint32_t>(ogg_page_serialno(&page)) != serial);
                if (!take_page(page)) return false;
                continue;
            }
            const std::string& packet = packets[next_packet++];
            const int n = opus_multistream_decode(decoder, reinterpret_cast<const unsigned char*>(packet.data()),
                                                  static_cast<opus_int32>(packet.size()), pcm.data(),
                                                  static_cast<int>(kOpusMostPacketFrames / step), 0);
            if (n <= 0) continue;
            const int64_t from = position, to = position + n * step;
            position = to;
            const int64_t keep_from = std::max<int64_t>(from, head.pre_skip);
            const int64_t keep_to = end >= 0 ? std::min(to, end) : to;
            if (keep_to <= keep_from) continue;
            const size_t first = static_cast<size_t>((keep_from - from) / step);
            const size_t count = static_cast<size_t>((keep_to - keep_from) / step);
            const size_t ch = static_cast<size_t>(head.channels);
            const uint8_t* order = head.mapping == 1 ? kVorbisToSdl[ch] : nullptr;
            block.resize(count * frame_bytes);
            int16_t* out = reinterpret_cast<int16_t*>(block.data());
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < ch; ++c) out[i * ch + c] = pcm[(first + i) * ch + (order ? order[c] : c)];
            block_frames = count;
            taken = 0;
            return true;
        }
    }
    bool rewind() override {
        block_frames = taken = 0;
        const OpusHead was = head;
        return open() && head.channels == was.channels && head.input_rate == was.input_rate;
    }
};

// An Ogg Opus stream's reader, whose shape goes to `spec`; null with SDL's error text.
std::unique_ptr<OpusReader> open_opus(std::string_view bytes, SDL_AudioSpec& spec) {
    auto r = std::make_unique<OpusReader>();
    r->bytes = bytes;
    if (!r->open()) return nullptr;
    spec = SDL_AudioSpec{SDL_AUDIO_S16, r->head.channels, r->rate};
    return r;
}

// libsndfile reading the probed file, whose shape goes to `spec`; null with SDL's error
// text.
std::unique_ptr<LibsndfileReader> open_libsndfile(const SoundProbe& probe, SDL_AudioSpec& spec) {
    auto r = std::make_unique<LibsndfileReader>();
    r->head = probe.head;
    r->body = probe.body;
    r->tail = probe.tail;
    r->io = SF_VIRTUAL_IO{LibsndfileReader::length, LibsndfileReader::seek, LibsndfileReader::read_bytes,
                          LibsndfileReader::write, LibsndfileReader::tell};
    // A headerless ".au" file is 8 kHz mono mu-law.
    if (probe.container == SoundContainer::HEADERLESS_AU) r->given = SF_INFO{0, 8000, 1, SF_FORMAT_RAW | SF_FORMAT_ULAW, 0, 0};
    // Its own words would name its internals, not the file's fault.
    if (!r->open()) return SDL_SetError("%s", cannot_decode(probe.container)), nullptr;
    const SF_INFO& info = r->info;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if ((info.format & SF_FORMAT_TYPEMASK) != sndfile_container(probe.container) &&
        !(probe.container == SoundContainer::WAV && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX))
        return SDL_SetError("a sample encoding that is not supported"), nullptr;
    if (!encoding_matches(subtype, probe.encoding))
        return SDL_SetError("a sample encoding that is not supported"), nullptr;
    if (!sound_shape_acceptable(info.channels, info.samplerate)) return nullptr;
    r->how = read_as(subtype);
    r->channels = info.channels;
    r->frames = info.frames;
    spec = SDL_AudioSpec{format_of(r->how), info.channels, info.samplerate};
    return r;
}

// A chained Ogg Opus file (streams one after the other): each link is opened in turn
// from its own bytes. From the first link of another rate or channel count on, the
// samples go through SDL's conversion to the first link's shape. A link that cannot be
// opened ends the sound there.
struct OpusChainReader final : SoundDecoder::Reader {
    std::vector<std::string_view> links;  // each link's bytes, in order
    size_t next_link = 0;
    std::unique_ptr<OpusReader> link;        // the link being read
    SDL_AudioSpec first{}, now{};            // the first link's shape, and the one being read's
    SDL_AudioStream* convert = nullptr;      // once a link of another shape has come
    std::vector<Uint8> samples;              // a link's samples on their way to `convert`
    bool ended = false;

    ~OpusChainReader() override { SDL_DestroyAudioStream(convert); }

    // The next link opened, the first giving the chain its shape; false where there is
    // none or it cannot be decoded.
    bool open_next() {
        link.reset();
        if (next_link >= links.size()) return false;
        SoundProbe probe;
        if (!probe_sound_file(links[next_link], "", probe) || probe.encoding != SoundEncoding::OPUS) return false;
        link = open_opus(probe.body, now);
        if (!link) return false;
        if (next_link++ == 0) first = now;
        if (!convert && SDL_memcmp(&now, &first, sizeof now) == 0) return true;
        if (!convert && !(convert = SDL_CreateAudioStream(&now, &first))) return false;
        return SDL_SetAudioStreamFormat(convert, &now, &first);
    }
    size_t read(Uint8* to, size_t frames) override {
        const size_t frame = static_cast<size_t>(SDL_AUDIO_FRAMESIZE(first));
        size_t done = 0;
        while (done < frames) {
            if (convert) {
                // What the conversion holds comes first.
                const int got = SDL_GetAudioStreamData(
                    convert, to + done * frame, static_cast<int>(std::min(frames - done, kFloatChunkFrames) * frame));
                if (got > 0) {
                    done += static_cast<size_t>(got) / frame;
                    continue;
                }
            }
            if (ended) break;
            if (link && !convert) {
                const size_t n = link->read(to + done * frame, frames - done);
                done += n;
                if (n > 0) continue;
            } else if (link) {
                const int now_frame = SDL_AUDIO_FRAMESIZE(now);
                samples.resize(kFloatChunkFrames * static_cast<size_t>(now_frame));
                const size_t n = link->read(samples.data(), kFloatChunkFrames);
                if (n > 0 && SDL_PutAudioStreamData(convert, samples.data(), static_cast<int>(n) * now_frame)) continue;
            }
            if (!open_next()) {
                // The end, or where it can no longer be decoded: what the conversion
                // holds back is read out.
                ended = true;
                if (convert) SDL_FlushAudioStream(convert);
            }
        }
        return done;
    }
    bool rewind() override {
        SDL_DestroyAudioStream(convert);
        convert = nullptr;
        ended = false;
        next_link = 0;
        const SDL_AudioSpec was = first;
        return open_next() && SDL_memcmp(&first, &was, sizeof was) == 0;
    }
};

}  // namespace

SoundDecoder::SoundDecoder() = default;
SoundDecoder::~SoundDecoder() = default;

bool SoundDecoder::open(const SoundProbe& probe) {
    reader_.reset();
    if (probe.encoding == SoundEncoding::IMA_ADPCM || probe.encoding == SoundEncoding::MS_ADPCM) {
        auto r = std::make_unique<AdpcmReader>();
        r->format = probe.adpcm;
        r->data = probe.body;
        r->frame_bytes = static_cast<size_t>(probe.adpcm.channels) * sizeof(int16_t);
        const int64_t held = r->block_total();
        r->length = probe.stated_frames > 0 && probe.stated_frames <= held ? probe.stated_frames : held;
        spec_ = SDL_AudioSpec{SDL_AUDIO_S16, probe.adpcm.channels, probe.rate};
        exact_frames_ = declared_frames_ = r->length;
        reader_ = std::move(r);
        return true;
    }
    if (probe.encoding == SoundEncoding::MP3) {
        auto r = std::make_unique<Mp3Reader>();
        r->whole = probe.body;
        if (!r->open()) return false;
        if (!sound_shape_acceptable(r->channels, static_cast<int>(r->rate))) return false;
        spec_ = SDL_AudioSpec{SDL_AUDIO_S16, r->channels, static_cast<int>(r->rate)};
        exact_frames_ = -1;
        declared_frames_ = std::max<int64_t>(mpg123_length(r->mh), 0);
        reader_ = std::move(r);
        return true;
    }
    if (probe.encoding == SoundEncoding::VORBIS) {
        auto r = std::make_unique<VorbisReader>();
        r->runs = ogg_page_runs(probe.body);
        if (!r->open() || !sound_shape_acceptable(r->channels, static_cast<int>(std::min<long>(r->rate, INT32_MAX))))
            return false;
        spec_ = SDL_AudioSpec{SDL_AUDIO_S16, r->channels, static_cast<int>(r->rate)};
        exact_frames_ = -1;
        declared_frames_ = -1;  // read from the pages when asked
        ogg_pages_ = probe.body;
        reader_ = std::move(r);
        return true;
    }
    if (probe.encoding == SoundEncoding::FLAC) {
        auto r = std::make_unique<FlacReader>();
        r->bytes = probe.body;
        if (!r->open() || !sound_shape_acceptable(r->channels, static_cast<int>(r->rate))) return false;
        spec_ = SDL_AudioSpec{r->bits <= 16 ? SDL_AUDIO_S16 : SDL_AUDIO_S32, r->channels, static_cast<int>(r->rate)};
        exact_frames_ = -1;
        declared_frames_ = static_cast<int64_t>(std::min<uint64_t>(r->total, INT64_MAX));
        reader_ = std::move(r);
        return true;
    }
    if (probe.encoding == SoundEncoding::OPUS) {
        // Each link of a chain read in turn; a file of one link is read alone.
        const std::vector<size_t> links = ogg_link_starts(probe.body);
        std::unique_ptr<Reader> r;
        if (links.size() > 1) {
            auto chain = std::make_unique<OpusChainReader>();
            for (size_t i = 0; i < links.size(); ++i)
                chain->links.push_back(
                    probe.body.substr(links[i], (i + 1 < links.size() ? links[i + 1] : probe.body.size()) - links[i]));
            if (!chain->open_next()) return false;
            spec_ = chain->first;
            r = std::move(chain);
        } else if (!(r = open_opus(probe.body, spec_))) {
            return false;
        }
        exact_frames_ = -1;
        declared_frames_ = -1;  // read from the pages when asked
        ogg_pages_ = probe.body;
        reader_ = std::move(r);
        return true;
    }
    std::unique_ptr<LibsndfileReader> r = open_libsndfile(probe, spec_);
    if (!r) return false;
    declared_frames_ = exact_frames_ = std::max<int64_t>(r->frames, 0);
    reader_ = std::move(r);
    return true;
}

int64_t SoundDecoder::declared_frames() const {
    return declared_frames_ >= 0 ? declared_frames_ : ogg_stated_frames(ogg_pages_);
}

size_t SoundDecoder::read(Uint8* to, size_t frames) { return reader_ ? reader_->read(to, frames) : 0; }

bool SoundDecoder::rewind() { return reader_ && reader_->rewind(); }

}  // namespace zvb
