// The sample player's sound files: what every listed format and encoding decodes to,
// checked against the files' own samples, the G.711 tables, sox's decoding of ADPCM, the
// tones the compressed codecs were made of, and what sox and opusdec hear in surround,
// chained and damaged files; the refusals and their reasons, in the player's own words;
// and sounds played on a mixer that renders into memory, one sample frame at a time too,
// looped without end, without a gap, and as music decoded while it plays.
#include <SDL3_mixer/SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <ogg/ogg.h>
#include <sndfile.h>

#include "sound/sound_decoder.h"
#include "sound/sound_files.h"
#include "sound/sound_probe.h"
#include "sound/wav_files.h"
#include "unit/cpu_time.h"
#include "unit/progress.h"
#include "unit/sound/sound_support.h"

namespace zvb::test {
namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ZVB_SOUND_FILES) + "/" + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return all.str();
}

// The decoded samples as numbers, whatever their format.
std::vector<double> samples_of(const DecodedSound& d) {
    std::vector<double> v;
    const size_t n = d.bytes / SDL_AUDIO_BYTESIZE(d.spec.format);
    for (size_t i = 0; i < n; ++i) {
        if (d.spec.format == SDL_AUDIO_S16) v.push_back(reinterpret_cast<const int16_t*>(d.data)[i]);
        if (d.spec.format == SDL_AUDIO_S32) v.push_back(reinterpret_cast<const int32_t*>(d.data)[i]);
        if (d.spec.format == SDL_AUDIO_F32) v.push_back(reinterpret_cast<const float*>(d.data)[i]);
    }
    return v;
}

DecodedSound decoded(const std::string& name) {
    DecodedSound d;
    EXPECT_TRUE(decode_sound_file(fixture(name), name, d)) << name << ": " << SDL_GetError();
    return d;
}

// The samples the fixtures were made of (files/make_files.py).
std::vector<double> ramp() {
    std::vector<double> v;
    for (int i = 0; i < 300; ++i) v.push_back((i * 97) % 20000 - 10000);
    return v;
}
std::vector<double> stereo_ramp(double scale = 1) {
    std::vector<double> v;
    for (double r : ramp()) {
        v.push_back(r * scale);
        v.push_back(-r * scale);
    }
    return v;
}
std::vector<double> unsigned_bytes(int count) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back((i % 256 - 128) * 256);
    return v;
}

// G.711's decoding of a code to 16 bits.
double alaw(int code) {
    code ^= 0x55;
    int t = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    t = segment == 0 ? t + 8 : (t + 0x108) << (segment - 1);
    return (code & 0x80) ? t : -t;
}
double mulaw(int code) {
    code = ~code;
    const int t = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return (code & 0x80) ? 0x84 - t : t - 0x84;
}

TEST(SoundFiles, ListedFormatsDecodeToTheirSamples) {
    std::vector<double> pcm24;
    for (double r : ramp()) pcm24.push_back(r * 65536);
    const struct {
        const char* file;
        SDL_AudioSpec spec;
        std::vector<double> samples;
    } cases[] = {
        {"pcm16_stereo.wav", {SDL_AUDIO_S16, 2, 44100}, stereo_ramp()},
        {"pcm8_mono.wav", {SDL_AUDIO_S16, 1, 8000}, unsigned_bytes(200)},
        {"pcm24_mono.wav", {SDL_AUDIO_S32, 1, 22050}, pcm24},
        {"float32_stereo.wav", {SDL_AUDIO_F32, 2, 48000}, stereo_ramp(1.0 / 32768)},
        {"pcm16_mono.aiff", {SDL_AUDIO_S16, 1, 22050}, ramp()},
        {"pcm16_stereo.au", {SDL_AUDIO_S16, 2, 8000}, stereo_ramp()},
        {"pcm8_mono.voc", {SDL_AUDIO_S16, 1, 8000}, unsigned_bytes(1000)},
        {"pcm16_mono.voc", {SDL_AUDIO_S16, 1, 11025}, ramp()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const DecodedSound d = decoded(k.file);
        EXPECT_EQ(d.spec.format, k.spec.format);
        EXPECT_EQ(d.spec.channels, k.spec.channels);
        EXPECT_EQ(d.spec.freq, k.spec.freq);
        const std::vector<double> got = samples_of(d);
        ASSERT_EQ(got.size(), k.samples.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], k.samples[i]) << i;
    }
}

// Every A-law and mu-law code, in every container that holds them (the headerless
// ".au" file too), decodes to its G.711 value: a thousand frames, well past the 128
// that overran SDL3_mixer's stack.
TEST(SoundFiles, LawCodesDecodeAsG711InEveryContainer) {
    const struct {
        const char* file;
        double (*decode)(int);
    } cases[] = {
        {"alaw_mono.wav", alaw},   {"alaw_mono.aifc", alaw}, {"mulaw_mono.wav", mulaw},
        {"mulaw_mono.aifc", mulaw}, {"mulaw_mono.au", mulaw}, {"headerless.au", mulaw},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const DecodedSound d = decoded(k.file);
        EXPECT_EQ(d.spec.format, SDL_AUDIO_S16);
        EXPECT_EQ(d.spec.channels, 1);
        EXPECT_EQ(d.spec.freq, 8000);
        const std::vector<double> got = samples_of(d);
        ASSERT_EQ(got.size(), 1000u);
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], k.decode(static_cast<int>(i % 256))) << i;
    }
}

std::vector<int16_t> raw16(const std::string& name) {
    const std::string bytes = fixture(name);
    std::vector<int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

// IMA and Microsoft ADPCM of 1 to 8 channels, and files whose last block is short or
// whose only block is cut, decode to exactly the samples sox decodes them to (NAME.s16
// beside each; files/make_coded_files.sh), up to the frames the fact chunk counts where
// sox wrote one (sox reads the padding of the last block past them as sound), in both
// families: the synthesizer's reading is the same samples converted to its rate.
TEST(SoundFiles, AdpcmDecodesToSoxsSamples) {
    const struct {
        const char* file;
        int channels;
        size_t frames;  // the fact chunk's, where fewer than the blocks hold; 0: all sox gives
    } cases[] = {
        {"ima_adpcm_mono.wav", 1, 0},         {"ms_adpcm_mono.wav", 1, 0},
        {"ima_adpcm_1ch.wav", 1, 240},        {"ima_adpcm_3ch.wav", 3, 240},
        {"ima_adpcm_8ch.wav", 8, 240},        {"ms_adpcm_1ch.wav", 1, 240},
        {"ms_adpcm_3ch.wav", 3, 240},         {"ms_adpcm_8ch.wav", 8, 240},
        {"ima_adpcm_one_short_block.wav", 1, 0}, {"ima_adpcm_short_block.wav", 1, 0},
        {"ima_adpcm_short_last_block.wav", 1, 0}, {"ima_adpcm_stereo_short.wav", 2, 0},
        {"ms_adpcm_short_last_block.wav", 1, 0}, {"ms_adpcm_under_a_block.wav", 1, 0},
        {"ms_adpcm_stereo_short.wav", 2, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const std::string name(k.file);
        std::vector<int16_t> sox = raw16(name.substr(0, name.size() - 4) + ".s16");
        ASSERT_FALSE(sox.empty());
        if (k.frames) {
            ASSERT_GT(sox.size(), k.frames * k.channels);
            sox.resize(k.frames * k.channels);
        }
        const DecodedSound d = decoded(k.file);
        EXPECT_EQ(d.spec.format, SDL_AUDIO_S16);
        EXPECT_EQ(d.spec.channels, k.channels);
        EXPECT_EQ(d.spec.freq, 8000);
        ASSERT_EQ(d.bytes, sox.size() * 2);
        ASSERT_EQ(std::memcmp(d.data, sox.data(), d.bytes), 0);

        const SDL_AudioSpec synth{SDL_AUDIO_F32, 2, 44100};
        Uint8* converted = nullptr;
        int converted_bytes = 0;
        ASSERT_TRUE(SDL_ConvertAudioSamples(&d.spec, d.data, static_cast<int>(d.bytes), &synth, &converted,
                                            &converted_bytes));
        std::vector<float> samples;
        ASSERT_TRUE(read_wav_samples(fixture(k.file), samples)) << SDL_GetError();
        ASSERT_EQ(samples.size() * sizeof(float), static_cast<size_t>(converted_bytes));
        EXPECT_EQ(std::memcmp(samples.data(), converted, samples.size() * sizeof(float)), 0);
        SDL_free(converted);
    }
}

// An IMA ADPCM WAV file of `blocks` mono blocks of 505 frames (256 bytes) at `rate`,
// with a fact chunk counting `fact` frames before its data (none where -1).
std::string ima_wav(int rate, size_t blocks, int64_t fact) {
    std::string body = "WAVEfmt ";
    const auto put = [&body](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) body.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(20, 4);
    put(0x11, 2), put(1, 2), put(static_cast<uint32_t>(rate), 4), put(static_cast<uint32_t>(rate) * 256 / 505, 4);
    put(256, 2), put(4, 2), put(2, 2), put(505, 2);
    if (fact >= 0) {
        body += "fact";
        put(4, 4), put(static_cast<uint32_t>(fact), 4);
    }
    body += "data";
    put(static_cast<uint32_t>(blocks * 256), 4);
    body += std::string(blocks * 256, '\0');
    std::string file = "RIFF";
    const auto size = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
    return file + body;
}

// An ADPCM file plays the frames its fact chunk counts, where it counts some and no more
// than its blocks hold; SFX.LOAD's limit counts the same frames, so sox's 301 s file
// (whose blocks hold 302 s less a little) is refused for its 301 s.
TEST(SoundFiles, AdpcmPlaysTheFramesItsFactChunkCounts) {
    const struct {
        int64_t fact;
        int64_t frames;
    } cases[] = {{-1, 1010}, {0, 1010}, {1, 1}, {700, 700}, {1010, 1010}, {1011, 1010}, {0xFFFFFFFF, 1010}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.fact);
        const std::string bytes = ima_wav(8000, 2, k.fact);
        SoundProbe probe;
        SoundDecoder decoder;
        ASSERT_TRUE(probe_wav_file(bytes, probe) && decoder.open(probe)) << SDL_GetError();
        EXPECT_EQ(decoder.exact_frames(), k.frames);
        std::vector<Uint8> to(2 * 2048);
        for (int pass = 0; pass < 2; ++pass) {
            size_t read = 0;
            for (size_t n; (n = decoder.read(to.data(), 100)) > 0;) read += n;
            EXPECT_EQ(read, static_cast<size_t>(k.frames));
            ASSERT_TRUE(decoder.rewind());
        }
    }
    // 301.00 s at 8 kHz, as sox writes it: 4769 blocks, whose last holds 345 frames of padding.
    std::vector<float> samples;
    EXPECT_FALSE(read_wav_samples(ima_wav(8000, 4769, 301 * 8000), samples));
    EXPECT_STREQ(SDL_GetError(), "301 seconds of sound, longer than SFX.LOAD's 300: play long sounds with AUDIO.LOADMUS");
}

// The compressed codecs games ship, as common tools make them: each decodes to its tone
// (440 Hz at half of full scale; files/make_coded_files.sh) at its length (Opus at the
// nearest of its own rates), an ID3v2 tag before an MP3 stream changing nothing.
TEST(SoundFiles, CompressedCodecsDecodeToTheirTone) {
    const struct {
        const char* file;
        int channels, rate;
        double seconds;
    } cases[] = {
        {"vorbis_mono.ogg", 1, 22050, 0.25}, {"vorbis_stereo.ogg", 2, 44100, 0.25},
        {"opus_mono.opus", 1, 24000, 0.25},  {"flac_mono.flac", 1, 22050, 0.1},
        {"mp3_mono.mp3", 1, 22050, 0.25},    {"mp3_id3.mp3", 1, 22050, 0.25},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.file);
        const DecodedSound d = decoded(k.file);
        EXPECT_EQ(d.spec.format, SDL_AUDIO_S16);
        EXPECT_EQ(d.spec.channels, k.channels);
        EXPECT_EQ(d.spec.freq, k.rate);
        const std::vector<double> v = samples_of(d);
        const size_t frames = v.size() / static_cast<size_t>(k.channels);
        // MP3 keeps its encoder's delay and padding: up to three of its frames more.
        EXPECT_GE(frames, static_cast<size_t>(k.rate * k.seconds) - 1);
        EXPECT_LE(frames, static_cast<size_t>(k.rate * k.seconds) + 3 * 576);
        // The first channel's loudness and its rises through zero away from the ends.
        double sum = 0;
        int rises = 0;
        const size_t from = frames / 5, to = frames * 4 / 5;
        for (size_t i = from; i < to; ++i) {
            const double x = v[i * k.channels], before = v[(i - 1) * k.channels];
            sum += x * x;
            rises += before < 0 && x >= 0;
        }
        EXPECT_NEAR(std::sqrt(sum / (to - from)) / 32767, 0.5 / std::sqrt(2), 0.04);
        EXPECT_NEAR(rises, 440.0 * (to - from) / k.rate, 2);
    }
}

// An AU file of 16-bit samples: `frames` frames at `rate` of `channels` channels, in
// `encoding` (3: 16-bit integers).
std::string au_bytes(uint32_t rate, uint32_t channels, size_t frames, uint32_t encoding = 3) {
    std::string f = ".snd";
    const auto u32 = [&f](uint32_t v) {
        for (int i = 3; i >= 0; --i) f.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const size_t bytes = frames * channels * 2;
    for (uint32_t v : {24u, static_cast<uint32_t>(bytes), encoding, rate, channels}) u32(v);
    return f + std::string(bytes, '\x10');
}

// An AIFF-C file of a compression's code and its samples, mono at 8000 Hz, 16 bits.
std::string aifc_bytes(const char* compression, const std::string& samples = std::string(100, '\x11')) {
    const auto be32 = [](size_t v) {
        std::string b;
        for (int i = 3; i >= 0; --i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return b;
    };
    std::string comm = std::string("\0\x01", 2) + be32(samples.size() / 2) +
                       std::string("\0\x10\x40\x0B\xFA\0\0\0\0\0\0\0", 12) + compression + std::string(2, '\0');
    const std::string ssnd = std::string(8, '\0') + samples;
    const std::string body = "AIFCCOMM" + be32(comm.size()) + comm + "SSND" + be32(ssnd.size()) + ssnd;
    return "FORM" + be32(body.size()) + body;
}

std::string damaged(std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

std::string with_be32(std::string bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
    return bytes;
}

// The length of the Ogg page at `at`, its checksum made again.
size_t seal_ogg_page(std::string& ogg, size_t at) {
    unsigned char* header = reinterpret_cast<unsigned char*>(&ogg[at]);
    ogg_page page{header, 27 + header[26], header + 27 + header[26], 0};
    for (int i = 0; i < header[26]; ++i) page.body_len += header[27 + i];
    ogg_page_checksum_set(&page);
    return static_cast<size_t>(page.header_len + page.body_len);
}

// An Ogg Opus file whose identification header has one byte changed, its page's checksum
// made again.
std::string opus_head(std::string ogg, size_t at, uint8_t value) {
    ogg[27 + static_cast<unsigned char>(ogg[26]) + at] = static_cast<char>(value);
    seal_ogg_page(ogg, 0);
    return ogg;
}

// Files the sample player refuses, each with its reason; and the shapes and names it
// takes at the edges of its limits.
TEST(SoundFiles, RefusalsSayWhyAndTheLimitsHold) {
    const struct {
        const char* what;
        std::string bytes;
        const char* path;
        const char* refusal;  // nullptr: decodes
    } cases[] = {
        {"no sound file", "hello, world", "x.wav", "not a WAV, AIFF, AU, VOC, Ogg Vorbis, Ogg Opus, FLAC or MP3 file"},
        {"any bytes named .au: mu-law", "hello, world", "x.AU", nullptr},
        {"an empty file named .au", "", "x.au", "no samples"},
        {"a WAV without samples", wav_bytes(1, 1, 8000, 16, ""), "x.wav", "no samples"},
        {"999 Hz", au_bytes(999, 1, 10), "x.au", "a rate of 999 Hz, outside 1000 to 384000 Hz"},
        {"1000 Hz", au_bytes(1000, 1, 10), "x.au", nullptr},
        {"384000 Hz", au_bytes(384000, 1, 10), "x.au", nullptr},
        {"384001 Hz", au_bytes(384001, 1, 10), "x.au", "a rate of 384001 Hz, outside 1000 to 384000 Hz"},
        {"8 channels", au_bytes(8000, 8, 10), "x.au", nullptr},
        {"9 channels", au_bytes(8000, 9, 10), "x.au", "9 channels, outside 1 to 8"},
        {"64-bit floats", wav_bytes(3, 1, 8000, 64, std::string(80, '\0')), "x.wav",
         "a sample encoding that is not supported"},
        {"G.721 ADPCM", au_bytes(8000, 1, 10, 23), "x.au", "a sample encoding that is not supported"},
        // Encodings that are not listed, told from the container's header before any
        // decoder sees the file (see EncodingsNotListedReachNoDecoder).
        {"MP3 samples in a WAV", fixture("wav_of_mp3.wav"), "x.wav", "a sample encoding that is not supported"},
        {"GSM 6.10 in a WAV", fixture("gsm_610.wav"), "x.wav", "a sample encoding that is not supported"},
        {"IMA ADPCM in AIFF-C", aifc_bytes("ima4"), "x.aifc", "a sample encoding that is not supported"},
        {"GSM 6.10 in AIFF-C", aifc_bytes("GSM "), "x.aifc", "a sample encoding that is not supported"},
        {"FLAC in Ogg", fixture("ogg_flac.oga"), "x.oga", "an Ogg stream of neither Vorbis nor Opus"},
        {"an Ogg page that fails its checksum", damaged(fixture("vorbis_mono.ogg"), 40), "x.ogg",
         "an Ogg stream without its first page"},
        {"MPEG layer II", std::string("\xFF\xFD\x90\x00", 4) + std::string(400, '\0'), "x.mp2",
         "not a WAV, AIFF, AU, VOC, Ogg Vorbis, Ogg Opus, FLAC or MP3 file"},
        // A minute of silence in 4 KB of FLAC: more than a sound of its size may take
        // (it plays as music, decoded as it goes).
        {"a minute of silence in FLAC", fixture("flac_silence.flac"), "x.flac",
         "a sound longer than AUDIO.LOADWAV holds for a file of its size (AUDIO.LOADMUS plays it)"},
        // Headers checked before any decoder sees them, refused in the player's words.
        {"AU of 0 channels", au_bytes(8000, 0, 10), "x.au", "0 channels, outside 1 to 8"},
        {"AU of 4294967295 channels", with_be32(au_bytes(8000, 1, 10), 20, 0xFFFFFFFF), "x.au", "4294967295 channels, outside 1 to 8"},
        {"AU at 0 Hz", au_bytes(0, 1, 10), "x.au", "a rate of 0 Hz, outside 1000 to 384000 Hz"},
        {"AU data offset 0xFFFFFFF0", with_be32(au_bytes(8000, 1, 10), 4, 0xFFFFFFF0), "x.au", "no samples"},
        {"AU data offset inside the header", with_be32(au_bytes(8000, 1, 10), 4, 8), "x.au",
         "an AU data offset of 8, inside its 24-byte header"},
        {"AU data size past the file", with_be32(au_bytes(8000, 1, 10), 8, 0x7FFFFFF0), "x.au", nullptr},
        {"AIFF-C at 0 Hz", with_be32(aifc_bytes("NONE"), 28, 0), "x.aifc", "a rate of 0 Hz, outside 1000 to 384000 Hz"},
        {"VOC of another version", damaged(fixture("pcm16_mono.voc"), 22), "x.voc", nullptr},
        {"VOC of 0 channels", fixture("no_channels.voc"), "x.voc", "0 channels, outside 1 to 8"},
        {"Opus of 0 channels", opus_head(fixture("opus_mono.opus"), 9, 0), "x.opus", "0 channels, outside 1 to 8"},
        {"Opus of 3 channels in mapping family 0", opus_head(fixture("opus_mono.opus"), 9, 3), "x.opus",
         "an Ogg Opus stream whose header is damaged"},
        {"Opus of version 2", opus_head(fixture("opus_mono.opus"), 8, 2), "x.opus",
         "an Ogg Opus stream of version 2, which is not supported"},
        {"Opus streams that map to none", opus_head(fixture("opus_3ch.opus"), 23, 9), "x.opus",
         "an Ogg Opus stream whose header is damaged"},
        // A WAV that holds fewer samples than its header says: what is there.
        {"a data chunk cut short", wav_bytes(1, 1, 8000, 16, std::string(20, '\0')).substr(0, 54), "x.wav",
         nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DecodedSound d;
        SDL_ClearError();
        const bool ok = decode_sound_file(k.bytes, k.path, d);
        if (k.refusal) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(SDL_GetError(), k.refusal);
            // The probe alone, which links no decoder, refuses what is not listed.
            SoundProbe probe;
            if (std::string(k.refusal).find("supported") != std::string::npos ||
                std::string(k.refusal).find("Ogg") != std::string::npos) {
                EXPECT_FALSE(probe_sound_file(k.bytes, k.path, probe));
                EXPECT_STREQ(SDL_GetError(), k.refusal);
            }
        } else {
            EXPECT_TRUE(ok) << SDL_GetError();
            EXPECT_GT(d.bytes, 0u);
        }
    }
    DecodedSound cut;
    ASSERT_TRUE(decode_sound_file(wav_bytes(1, 1, 8000, 16, std::string(20, '\0')).substr(0, 54), "x.wav", cut));
    EXPECT_EQ(cut.bytes, 10u);
}

// A memory mixer at the device's format, and the frames it renders of one sound.
struct MemoryMixer {
    MIX_Mixer* mixer = nullptr;
    MemoryMixer() {
        EXPECT_TRUE(MIX_Init());
        const SDL_AudioSpec spec{SDL_AUDIO_S16, 2, 44100};
        mixer = MIX_CreateMixer(&spec);
        EXPECT_NE(mixer, nullptr) << SDL_GetError();
    }
    ~MemoryMixer() {
        MIX_DestroyMixer(mixer);
        MIX_Quit();
    }
    // Plays the file's sound, rendering `frames` frames `step` frames at a time.
    std::vector<int16_t> render(const std::string& bytes, const std::string& path, int frames, int step) {
        MIX_Audio* audio = load_sound_audio(mixer, bytes, path);
        EXPECT_NE(audio, nullptr) << SDL_GetError();
        MIX_Track* track = MIX_CreateTrack(mixer);
        MIX_SetTrackAudio(track, audio);
        MIX_PlayTrack(track, 0);
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        for (int at = 0; at < frames; at += step)
            MIX_Generate(mixer, out.data() + at * 2, std::min(step, frames - at) * 4);
        MIX_DestroyTrack(track);
        MIX_DestroyAudio(audio);
        return out;
    }
};

// A decoded sound plays on the mixer as it is; a mono one asked for one frame at a time
// (as a low rate asks, or a small request at any rate) stays within the mixer's buffer.
TEST(SoundFiles, DecodedSoundsPlayOnAMixer) {
    MemoryMixer m;
    const std::vector<int16_t> out = m.render(fixture("pcm16_stereo.wav"), "x.wav", 300, 300);
    const std::vector<double> expected = stereo_ramp();
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1) << i;

    for (const uint32_t rate : {1000u, 8000u, 44100u}) {
        SCOPED_TRACE(rate);
        std::string mono = au_bytes(rate, 1, 2000);
        const std::vector<int16_t> played = m.render(mono, "x.au", 600, 1);
        EXPECT_NEAR(played[500], 0x1010, 1);
    }
}

// An Ogg file with its last page given the sequence number `number`, its checksum made
// again.
std::string last_page_numbered(std::string ogg, uint32_t number) {
    const size_t at = ogg.rfind("OggS");
    for (int i = 0; i < 4; ++i) ogg[at + 18 + i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    seal_ogg_page(ogg, at);
    return ogg;
}

// A sound of one sample frame in every format the player takes: the sounds that once
// locked its mixing thread when looped.
std::vector<std::pair<std::string, std::string>> one_frame_sounds() {
    const std::string one16("\xE0\x2E", 2);
    std::string voc("Creative Voice File\x1A\x1A\0\x0A\x01\x29\x11", 26);
    voc += std::string("\x01\x03\0\0\x83\0\xC0\0", 8);  // one unsigned byte at 8000 Hz, then the end
    // IMA: a block of only its header (one frame); MS ADPCM: of only its header (two).
    std::string ima = wav_bytes(0x11, 1, 8000, 4, std::string("\xE0\x2E\0\0", 4));
    ima.replace(32, 4, std::string("\x24\0\x04\0", 4));  // blocks of 36 bytes
    std::string ms_fmt("\x02\0\x01\0\x40\x1F\0\0\0\x10\0\0\x40\0\x04\0\x20\0\x74\0\x01\0\0\x01\0\0", 26);
    std::string ms_data("\0\x10\0\xE0\x2E\xE0\x2E", 7);
    std::string ms = "RIFF" + std::string(4, '\0') + "WAVEfmt " + std::string("\x1A\0\0\0", 4) + ms_fmt + "data" +
                     std::string("\x07\0\0\0", 4) + ms_data;
    return {
        {"x.wav", wav_bytes(1, 1, 22050, 16, one16)},
        {"x.wav", wav_bytes(1, 1, 8000, 8, "\xF0")},
        {"x.wav", wav_bytes(3, 1, 48000, 32, std::string("\0\0\0\x3F", 4))},
        {"x.wav", wav_bytes(1, 2, 44100, 16, one16 + one16)},
        {"x.wav", ima},
        {"x.wav", ms},
        {"x.aifc", aifc_bytes("NONE", std::string("\x2E\xE0", 2))},
        {"x.au", au_bytes(8000, 1, 1)},
        {"x.voc", voc},
        {"x.au", "\x20"},
        {"one_frame.ogg", fixture("one_frame.ogg")},
        {"one_frame.opus", fixture("one_frame.opus")},
        // Its only audio page numbered as after a lost page: libsndfile's seek back to its
        // start never ended.
        {"one_frame.opus after a lost page", last_page_numbered(fixture("one_frame.opus"), 3)},
        {"one_frame.flac", fixture("one_frame.flac")},
        {"one_frame.mp3", fixture("one_frame.mp3")},
    };
}

// Aborts the test program when a step does not end in time: a mixer that locks up
// holds its lock for ever, and nothing after it would run.
struct Watchdog {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread t;
    explicit Watchdog(int seconds) : t([this, seconds] {
        std::unique_lock<std::mutex> hold(m);
        if (!cv.wait_for(hold, std::chrono::seconds(seconds), [this] { return done; })) {
            std::fprintf(stderr, "the mixer did not come back\n");
            std::abort();
        }
    }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(m);
            done = true;
        }
        cv.notify_one();
        t.join();
    }
};

// Plays what the track holds without end, one frame at a time and in chunks, checks
// that it still plays, stops it and checks that it stopped.
void loop_and_stop(MIX_Mixer* mixer, MIX_Track* track) {
    const SDL_PropertiesID options = SDL_CreateProperties();
    SDL_SetNumberProperty(options, MIX_PROP_PLAY_LOOPS_NUMBER, -1);
    ASSERT_TRUE(MIX_PlayTrack(track, options));
    SDL_DestroyProperties(options);
    int16_t out[2048];
    for (int i = 0; i < 8; ++i) MIX_Generate(mixer, out, 4);
    for (int i = 0; i < 8; ++i) MIX_Generate(mixer, out, sizeof out);
    EXPECT_TRUE(MIX_TrackPlaying(track));
    EXPECT_TRUE(MIX_StopTrack(track, 0));
    MIX_Generate(mixer, out, sizeof out);
    EXPECT_FALSE(MIX_TrackPlaying(track));
}

// Any sound, however short, in every format, loaded whole or as a music, plays in a
// loop without end and stops at once.
TEST(SoundFiles, OneFrameSoundsLoopAndStop) {
    MemoryMixer m;
    Watchdog watchdog(60);
    for (const auto& [path, bytes] : one_frame_sounds()) {
        SCOPED_TRACE(path);
        MIX_Track* track = MIX_CreateTrack(m.mixer);
        MIX_Audio* audio = load_sound_audio(m.mixer, bytes, path);
        ASSERT_NE(audio, nullptr) << SDL_GetError();
        MIX_SetTrackAudio(track, audio);
        loop_and_stop(m.mixer, track);
        MusicFile music;
        ASSERT_TRUE(open_music_file(bytes, path, music)) << SDL_GetError();
        ASSERT_TRUE(set_track_music(track, music)) << SDL_GetError();
        loop_and_stop(m.mixer, track);
        MIX_DestroyTrack(track);
        MIX_DestroyAudio(audio);
    }
}

// Every decoder goes back to its first frame in bounded work, as the music track's loop
// asks on its mixing thread, and reads the same frames again: the one-frame sounds of
// every format (the Opus one after a lost page too, where libsndfile's seek never
// ended), a chain, a damaged MP3 and a cut chain. (A music that fits its buffer is never
// read again: this asks the decoders themselves.)
TEST(SoundFiles, DecodersGoBackToTheStartAndReadTheSameFrames) {
    Watchdog watchdog(60);
    std::vector<std::pair<std::string, std::string>> files = one_frame_sounds();
    for (const char* name : {"opus_chain_rate.opus", "vorbis_chain_stereo.ogg", "mp3_damaged_noise.mp3",
                             "opus_last_granule_halved.opus", "flac_mono.flac"})
        files.emplace_back(name, fixture(name));
    files.emplace_back("a cut chain", fixture("opus_chain_stereo.opus").substr(0, 3000));
    for (const auto& [path, bytes] : files) {
        SCOPED_TRACE(path);
        SoundProbe probe;
        SoundDecoder decoder;
        ASSERT_TRUE(probe_sound_file(bytes, path, probe) && decoder.open(probe)) << SDL_GetError();
        std::vector<std::vector<Uint8>> passes;
        for (int pass = 0; pass < 3; ++pass) {
            std::vector<Uint8> frames, chunk(4096 * decoder.frame_bytes());
            while (const size_t n = decoder.read(chunk.data(), 4096))
                frames.insert(frames.end(), chunk.begin(), chunk.begin() + n * decoder.frame_bytes());
            ASSERT_FALSE(frames.empty());
            passes.push_back(std::move(frames));
            ASSERT_TRUE(decoder.rewind()) << SDL_GetError();
        }
        EXPECT_EQ(passes[1], passes[0]);
        EXPECT_EQ(passes[2], passes[0]);
    }
}

// A music decoded while it plays sounds as the same file decoded whole, and plays again
// from its start for each loop it is given.
TEST(SoundFiles, MusicDecodedWhilePlayingSoundsAsDecodedWhole) {
    MemoryMixer m;
    for (const char* file : {"vorbis_stereo.ogg", "opus_mono.opus", "opus_chain_stereo.opus", "flac_mono.flac",
                             "mp3_id3.mp3", "ima_adpcm_3ch.wav", "pcm16_stereo.wav", "mulaw_mono.au"}) {
        SCOPED_TRACE(file);
        const std::string bytes = fixture(file);
        DecodedSound whole;
        ASSERT_TRUE(decode_sound_file(bytes, file, whole));
        const int frames = static_cast<int>(static_cast<double>(whole.bytes / SDL_AUDIO_FRAMESIZE(whole.spec)) *
                                            44100 / whole.spec.freq);
        const std::vector<int16_t> once = m.render(bytes, file, frames, 1024);
        ASSERT_GT(once.size(), 400u);

        MusicFile music;
        ASSERT_TRUE(open_music_file(bytes, file, music)) << SDL_GetError();
        MIX_Track* track = MIX_CreateTrack(m.mixer);
        ASSERT_TRUE(set_track_music(track, music)) << SDL_GetError();
        const SDL_PropertiesID options = SDL_CreateProperties();
        SDL_SetNumberProperty(options, MIX_PROP_PLAY_LOOPS_NUMBER, 1);  // twice in all
        MIX_PlayTrack(track, options);
        SDL_DestroyProperties(options);
        std::vector<int16_t> out((static_cast<size_t>(frames) * 3 / 1024 + 2) * 2048);
        for (size_t at = 0; at < out.size(); at += 2048) MIX_Generate(m.mixer, out.data() + at, 4096);
        MIX_DestroyTrack(track);
        const size_t n = once.size() - 200;  // the resampler's tail aside
        EXPECT_TRUE(std::equal(once.begin(), once.begin() + n, out.begin()));
        // The second time sounds as loud as the first; after it, silence.
        const auto loudness = [&out](size_t from, size_t to) {
            double sum = 0;
            for (size_t i = from; i < to; ++i) sum += static_cast<double>(out[i]) * out[i];
            return std::sqrt(sum / static_cast<double>(to - from));
        };
        EXPECT_NEAR(loudness(once.size() * 5 / 4, once.size() * 7 / 4), loudness(once.size() / 4, once.size() * 3 / 4),
                    0.1 * loudness(once.size() / 4, once.size() * 3 / 4));
        EXPECT_EQ(loudness(once.size() * 2 + 400, out.size()), 0.0);
    }
}

// Surround, chained and damaged files play as long as the reference decoder plays them
// (sox, or opusdec for Opus; files/reference.txt, made by files/make_coded_files.sh),
// each channel at the reference's level in SDL's channel order: a channel of a
// 6-channel Vorbis file comes from the speaker the WAV of the same tones gives it.
TEST(SoundFiles, PlaysAsTheReferenceDecoderHearsIt) {
    std::istringstream lines(fixture("reference.txt"));
    int files = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, level;
        double seconds = 0, tolerance = 0;
        fields >> file >> seconds >> tolerance;
        SCOPED_TRACE(file);
        ++files;
        const DecodedSound d = decoded(file);
        const std::vector<double> v = samples_of(d);
        const size_t channels = static_cast<size_t>(d.spec.channels), frames = v.size() / channels;
        EXPECT_NEAR(static_cast<double>(frames) / d.spec.freq, seconds, tolerance);
        std::vector<double> want;
        while (fields >> level && level != "-") want.push_back(std::stod(level));
        if (want.empty()) continue;
        ASSERT_EQ(want.size(), channels);
        for (size_t c = 0; c < channels; ++c) {
            double sum = 0;
            for (size_t i = 0; i < frames; ++i) sum += v[i * channels + c] * v[i * channels + c];
            EXPECT_NEAR(std::sqrt(sum / static_cast<double>(frames)) / 32768, want[c], std::max(0.1 * want[c], 0.01))
                << "channel " << c;
        }
    }
    EXPECT_EQ(files, 29);
}

// Bytes that only look like an MP3 frame header, before the stream or as its damaged first
// header, give it no shape of theirs, and the stream loses no more than they spoil: 4
// bytes of an MPEG-1 header before mp3_damaged_sync.mp3 change none of its samples, and
// its first header given another rate loses that frame alone (576 frames).
TEST(SoundFiles, Mp3HeadersNothingConfirmsAreNoFrames) {
    const DecodedSound whole = decoded("mp3_damaged_sync.mp3");
    const DecodedSound fronted = decoded("mp3_false_header_front.mp3");
    EXPECT_EQ(fronted.spec.freq, whole.spec.freq);
    ASSERT_EQ(fronted.bytes, whole.bytes);
    EXPECT_EQ(std::memcmp(fronted.data, whole.data, whole.bytes), 0);
    const DecodedSound rate = decoded("mp3_first_header_rate.mp3");
    EXPECT_EQ(rate.spec.freq, whole.spec.freq);
    EXPECT_EQ(rate.bytes, whole.bytes - 576 * sizeof(int16_t));
}

// An Ogg file with the granule position of each of its pages that states one past its
// headers moved on by `by`, as in a stream cut from a broadcast.
std::string granules_moved(std::string ogg, int64_t by) {
    for (size_t at = 0; at + 27 <= ogg.size();) {
        uint64_t granule = 0;
        for (int i = 0; i < 8; ++i) granule |= uint64_t{static_cast<unsigned char>(ogg[at + 6 + i])} << (8 * i);
        if (static_cast<int64_t>(granule) > 0) {
            granule += static_cast<uint64_t>(by);
            for (int i = 0; i < 8; ++i) ogg[at + 6 + i] = static_cast<char>((granule >> (8 * i)) & 0xFF);
        }
        at += seal_ogg_page(ogg, at);
    }
    return ogg;
}

// An Ogg Vorbis or Opus file states the length it plays, read from its pages, so that
// AUDIO.LOADWAV makes room for its samples once: a chain's links in turn at the first
// link's rate, a file glued to itself once, a stream that begins at a later granule
// position, a single frame.
TEST(SoundFiles, OggFilesStateTheLengthTheyPlay) {
    struct Case {
        std::string what;
        std::string bytes;
        bool from_zero;  // its first frame at granule position 0
    };
    std::vector<Case> cases;
    for (const char* name : {"vorbis_mono.ogg", "vorbis_6ch.ogg", "vorbis_chain_mono.ogg", "vorbis_chain_stereo.ogg",
                             "vorbis_chain_rate.ogg", "one_frame.ogg", "opus_mono.opus", "opus_6ch.opus",
                             "opus_chain_rate.opus", "opus_chain_stereo.opus", "opus_glued_to_itself.opus",
                             "one_frame.opus"})
        cases.push_back({name, fixture(name), true});
    const std::pair<const char*, int64_t> moved[] = {
        {"vorbis_stereo.ogg", 1000000000}, {"vorbis_chain_stereo.ogg", 1000000000000}, {"opus_mono.opus", 1000000000}};
    for (const auto& [name, by] : moved)
        cases.push_back({std::string(name) + " from " + std::to_string(by), granules_moved(fixture(name), by), false});
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DecodedSound d;
        ASSERT_TRUE(decode_sound_file(k.bytes, "x.ogg", d)) << SDL_GetError();
        const int64_t frames = static_cast<int64_t>(d.bytes / SDL_AUDIO_FRAMESIZE(d.spec));
        const int64_t stated = ogg_stated_frames(k.bytes);
        ASSERT_GT(frames, 0);
        // Exact from granule position 0; from a later one, never less than it plays and
        // more by less than its first page's frames.
        if (k.from_zero) {
            EXPECT_EQ(stated, frames);
        } else {
            EXPECT_GE(stated, frames);
            EXPECT_LE(stated, frames + d.spec.freq / 10);
        }
    }
}

// `ogg` with `count` false page headers put in at `at`, each claiming `segments`
// segments of 255 bytes (the bytes after it) under a wrong checksum.
std::string with_false_pages(const std::string& ogg, size_t at, size_t count, int segments) {
    const std::string claim = "OggS" + std::string(22, '\0') + static_cast<char>(segments) + std::string(segments, '\xff');
    std::string claims;
    for (size_t i = 0; i < count; ++i) claims += claim;
    return ogg.substr(0, at) + claims + ogg.substr(at);
}

// libogg checksums each page it is offered whole, so a page header that claims more
// bytes than it has costs their checksum before the header after it is tried. Reading a
// file's length checksums an intact file's bytes once; a file of false headers, each
// claiming many pages' worth of what follows, stops at four times its size and states
// no length (AUDIO.LOADWAV then grows its room as it decodes), and plays its pages whole.
TEST(SoundFiles, OggLengthIsReadInWorkBoundedByTheFileSize) {
    const std::string mono = fixture("vorbis_mono.ogg");
    uint64_t checked = 0;
    EXPECT_GT(ogg_stated_frames(mono, &checked), 0);
    EXPECT_EQ(checked, mono.size());
    DecodedSound whole;
    ASSERT_TRUE(decode_sound_file(mono, "x.ogg", whole)) << SDL_GetError();
    const size_t first_page = 27 + 1 + 30;  // the identification header's
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        // 230 times the file's size for libogg to checksum, were every claim tried.
        {"2 MB of claims of 255 segments after its pages",
         with_false_pages(mono, mono.size(), (size_t{2} << 20) / 282, 255)},
        // The sound fuzz corpus's ogg_false_pages.ogg is one_frame.ogg made so.
        {"claims of 13 segments after its first page", with_false_pages(mono, first_page, 13, 13)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(ogg_stated_frames(k.bytes, &checked), 0);
        EXPECT_LE(checked, 4 * k.bytes.size());
        DecodedSound d;
        ASSERT_TRUE(decode_sound_file(k.bytes, "x.ogg", d)) << SDL_GetError();
        ASSERT_EQ(d.bytes, whole.bytes);
        EXPECT_EQ(std::memcmp(d.data, whole.data, d.bytes), 0);
    }
}

// Frames a track plays from its start until it stops by itself.
size_t frames_until_stopped(MIX_Mixer* mixer, MIX_Track* track, int loops) {
    const SDL_PropertiesID options = SDL_CreateProperties();
    SDL_SetNumberProperty(options, MIX_PROP_PLAY_LOOPS_NUMBER, loops);
    EXPECT_TRUE(MIX_PlayTrack(track, options));
    SDL_DestroyProperties(options);
    int16_t out[2 * 256];
    size_t frames = 0, last_sound = 0;
    while (MIX_TrackPlaying(track) && frames < 44100 * 60) {
        MIX_Generate(mixer, out, sizeof out);
        for (size_t i = 0; i < 256; ++i)
            if (out[2 * i] != 0 || out[2 * i + 1] != 0) last_sound = frames + i + 1;
        frames += 256;
    }
    return last_sound;
}

// Junk after an Ogg stream, however many capture patterns it holds, costs no more work
// than its size, as a sound and as a music: libvorbisfile looks for a next link past the
// end of the stream and checksums each page a capture pattern claims (a 0.2 s tone
// followed by "OggS" repeated took 1.5 s per MB to load, and as a music it held the
// mixing thread as long once its sound had played). Every road reads the same samples
// as the stream alone.
TEST(SoundFiles, JunkAfterAnOggStreamCostsNoMoreThanItsSize) {
    Deadline guard;
    MemoryMixer m;
    constexpr size_t kJunk = size_t{4} << 20;
    std::string capture_patterns;
    while (capture_patterns.size() < kJunk) capture_patterns += "OggS";
    for (const char* file : {"vorbis_mono.ogg", "vorbis_chain_rate.ogg", "opus_mono.opus"}) {
        const std::string stream = fixture(file);
        DecodedSound alone;
        ASSERT_TRUE(decode_sound_file(stream, file, alone)) << SDL_GetError();
        const int frames = static_cast<int>(alone.bytes / SDL_AUDIO_FRAMESIZE(alone.spec));
        const struct {
            const char* what;
            std::string bytes;
        } cases[] = {
            {"\"OggS\" repeated", stream + capture_patterns},
            {"claims of 255 segments", with_false_pages(stream, stream.size(), kJunk / 282, 255)},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(file) + ", then " + k.what);
            CpuTimer sound;
            DecodedSound d;
            ASSERT_TRUE(decode_sound_file(k.bytes, file, d)) << SDL_GetError();
            EXPECT_LT(sound.seconds(), 2.0);
            ASSERT_EQ(d.bytes, alone.bytes);
            EXPECT_EQ(std::memcmp(d.data, alone.data, d.bytes), 0);

            MusicFile music;
            ASSERT_TRUE(open_music_file(k.bytes, file, music)) << SDL_GetError();
            MIX_Track* track = MIX_CreateTrack(m.mixer);
            ASSERT_TRUE(set_track_music(track, music)) << SDL_GetError();
            CpuTimer mixing;  // what the mixing thread does: the music to its end, twice
            EXPECT_GT(frames_until_stopped(m.mixer, track, 1), static_cast<size_t>(frames) * 44100 / alone.spec.freq);
            EXPECT_LT(mixing.seconds(), 1.0);
            MIX_DestroyTrack(track);
        }
    }
}

// An MP3 whose LAME header states the encoder's delay and padding loops without a gap,
// as a sound and as a music: a tenth of a second played 20 times lasts two seconds. Two
// MP3 streams glued together play one after the other.
TEST(SoundFiles, Mp3LoopsWithoutAGapAndGluedStreamsPlayWhole) {
    MemoryMixer m;
    const std::string tenth = fixture("mp3_gapless.mp3");
    MIX_Track* track = MIX_CreateTrack(m.mixer);
    MIX_Audio* audio = load_sound_audio(m.mixer, tenth, "x.mp3");
    ASSERT_NE(audio, nullptr) << SDL_GetError();
    MIX_SetTrackAudio(track, audio);
    EXPECT_NEAR(static_cast<double>(frames_until_stopped(m.mixer, track, 19)), 88200, 441);
    MusicFile music;
    ASSERT_TRUE(open_music_file(tenth, "x.mp3", music)) << SDL_GetError();
    ASSERT_TRUE(set_track_music(track, music)) << SDL_GetError();
    EXPECT_NEAR(static_cast<double>(frames_until_stopped(m.mixer, track, 19)), 88200, 441);
    MIX_DestroyTrack(track);
    MIX_DestroyAudio(audio);

    const std::string one = fixture("mp3_mono.mp3");
    DecodedSound once, twice;
    ASSERT_TRUE(decode_sound_file(one, "x.mp3", once));
    ASSERT_TRUE(decode_sound_file(one + one, "x.mp3", twice)) << SDL_GetError();
    EXPECT_NEAR(static_cast<double>(twice.bytes), 2.0 * static_cast<double>(once.bytes), 2 * 576 * 2);
}

// A chain cut short anywhere in its second link, however that link then fails, plays
// its first link whole and what decodes of the second, as a sound and as a music looped
// once (read again from the start); libvorbisfile keeps none of the cut link's headers.
TEST(SoundFiles, ChainCutShortPlaysItsWholeLinks) {
    MemoryMixer m;
    const std::string chain = fixture("vorbis_chain_stereo.ogg");
    size_t second = 1;
    while ((second = chain.find("OggS", second)) != std::string::npos && !(chain[second + 5] & 0x02)) ++second;
    ASSERT_NE(second, std::string::npos);
    const size_t first_frames = 11025, all_frames = 22050;  // 0.5 s each at 22,050 Hz
    MIX_Track* track = MIX_CreateTrack(m.mixer);
    for (size_t cut = second; cut < chain.size(); cut += 97) {
        SCOPED_TRACE(cut);
        const std::string bytes = chain.substr(0, cut);
        DecodedSound d;
        ASSERT_TRUE(decode_sound_file(bytes, "x.ogg", d)) << SDL_GetError();
        const size_t frames = d.bytes / SDL_AUDIO_FRAMESIZE(d.spec);
        EXPECT_GE(frames, first_frames);
        EXPECT_LT(frames, all_frames);
        MusicFile music;
        ASSERT_TRUE(open_music_file(bytes, "x.ogg", music)) << SDL_GetError();
        ASSERT_TRUE(set_track_music(track, music)) << SDL_GetError();
        EXPECT_NEAR(static_cast<double>(frames_until_stopped(m.mixer, track, 1)), 4.0 * frames, 0.01 * frames);
    }
    MIX_DestroyTrack(track);
}

// A track of a sound loaded whole (AUDIO.LOADWAV) or as a music (AUDIO.LOADMUS).
struct SoundTrack {
    MIX_Track* track = nullptr;
    MIX_Audio* audio = nullptr;
    MusicFile file;
    SoundTrack(MemoryMixer& m, const std::string& bytes, const std::string& path, bool music)
        : track(MIX_CreateTrack(m.mixer)) {
        if (music) {
            EXPECT_TRUE(open_music_file(bytes, path, file)) << SDL_GetError();
            EXPECT_TRUE(set_track_music(track, file)) << SDL_GetError();
        } else {
            audio = load_sound_audio(m.mixer, bytes, path);
            EXPECT_NE(audio, nullptr) << SDL_GetError();
            MIX_SetTrackAudio(track, audio);
        }
    }
    ~SoundTrack() {
        MIX_DestroyTrack(track);
        MIX_DestroyAudio(audio);
    }
    SoundTrack(const SoundTrack&) = delete;
    SoundTrack& operator=(const SoundTrack&) = delete;
};

// The left channel of the next `frames` frames the mixer plays, rendered a device's
// buffer (1024 frames) at a time.
std::vector<int16_t> left_played(MemoryMixer& m, size_t frames) {
    std::vector<int16_t> out((frames + 1024) * 2), left(frames);
    for (size_t at = 0; at < frames; at += 1024) MIX_Generate(m.mixer, out.data() + at * 2, 1024 * 4);
    for (size_t i = 0; i < frames; ++i) left[i] = out[i * 2];
    return left;
}

// The left channel of what the mixer plays of a sound from its start.
std::vector<int16_t> played_left(MemoryMixer& m, const std::string& bytes, const std::string& path, bool music,
                                 size_t frames) {
    SoundTrack t(m, bytes, path, music);
    MIX_PlayTrack(t.track, 0);
    return left_played(m, frames);
}

// A tone at any rate plays on the mixer's 44.1 kHz as sox resamples it, through both
// loaders, from WAV, FLAC and Opus: without the silence the mixer once put in at the end
// of its first buffer (37 frames at 8 kHz, 4 at 96 kHz), where resampling held back the
// frames its filter needs. (A tenth of a second of 400 Hz; files/make_coded_files.sh.)
TEST(SoundFiles, TonesAtEveryRatePlayAsSoxResamplesThem) {
    MemoryMixer m;
    for (const int rate : {8000, 22050, 32000, 44100, 48000, 96000}) {
        const std::string name = "tone400_" + std::to_string(rate);
        const std::vector<int16_t> sox = raw16(name + ".s16");
        ASSERT_EQ(sox.size(), 4410u);
        DecodedSound flac = decoded(name + ".flac");
        const std::string wav = wav_bytes(1, 1, rate, 16, std::string(reinterpret_cast<const char*>(flac.data), flac.bytes));
        const struct {
            std::string path, bytes;
            double tolerance;  // of the difference's level to the tone's (Opus is lossy)
        } files[] = {
            {name + ".wav", wav, 0.002},
            {name + ".flac", fixture(name + ".flac"), 0.002},
            {name + ".opus", fixture(name + ".opus"), 0.05},
        };
        for (const auto& f : files)
            for (const bool music : {false, true}) {
                SCOPED_TRACE(f.path + (music ? " as a music" : " as a sound"));
                const std::vector<int16_t> got = played_left(m, f.bytes, f.path, music, sox.size());
                // The filter's ends aside, no two frames in a row are silent, and the
                // difference from sox's resampling is small beside the tone.
                double difference = 0, tone = 0;
                for (size_t i = 32; i + 32 < sox.size(); ++i) {
                    ASSERT_FALSE(got[i] == 0 && got[i - 1] == 0) << "silent at frame " << i;
                    difference += (got[i] - sox[i]) * double(got[i] - sox[i]);
                    tone += sox[i] * double(sox[i]);
                }
                EXPECT_LT(std::sqrt(difference / tone), f.tolerance);
            }
    }
}

// A sound stopped at once is silent from the stop on, and played again (AUDIO.PLAY of a
// sound that plays stops it first) starts as it did the first time, at every rate and
// through both loaders: a stream that resamples kept what it had converted and the
// frames its filter held back, which played after the stop and ahead of the next play's
// first frame (5 and 38 frames at 8 kHz).
TEST(SoundFiles, AStoppedSoundPlaysAgainFromItsFirstFrame) {
    MemoryMixer m;
    for (const int rate : {8000, 22050, 44100, 96000}) {
        const std::string name = "tone400_" + std::to_string(rate) + ".flac";
        const std::string bytes = fixture(name);
        for (const bool music : {false, true}) {
            SCOPED_TRACE(name + (music ? " as a music" : " as a sound"));
            const std::vector<int16_t> first = played_left(m, bytes, name, music, 4096);
            SoundTrack t(m, bytes, name, music);
            MIX_PlayTrack(t.track, 0);
            left_played(m, 2048);
            MIX_StopTrack(t.track, 0);
            const std::vector<int16_t> stopped = left_played(m, 1024);
            EXPECT_EQ(std::count(stopped.begin(), stopped.end(), 0), 1024);
            if (music) set_track_music(t.track, t.file);  // as AUDIO.PLAYMUS gives it
            MIX_PlayTrack(t.track, 0);
            EXPECT_EQ(left_played(m, 4096), first);
        }
    }
}

// The largest allocation through SDL's allocator while a step runs: the room
// AUDIO.LOADWAV makes for a sound's samples.
struct LargestAllocation {
    static inline size_t largest = 0;
    static inline SDL_malloc_func malloc_was = nullptr;
    static inline SDL_calloc_func calloc_was = nullptr;
    static inline SDL_realloc_func realloc_was = nullptr;
    static inline SDL_free_func free_was = nullptr;
    LargestAllocation() {
        SDL_GetMemoryFunctions(&malloc_was, &calloc_was, &realloc_was, &free_was);
        largest = 0;
        SDL_SetMemoryFunctions(
            [](size_t n) { return largest = std::max(largest, n), malloc_was(n); },
            [](size_t c, size_t n) { return largest = std::max(largest, c * n), calloc_was(c, n); },
            [](void* p, size_t n) { return largest = std::max(largest, n), realloc_was(p, n); }, free_was);
    }
    ~LargestAllocation() { SDL_SetMemoryFunctions(malloc_was, calloc_was, realloc_was, free_was); }
};

// An audio packet of an Ogg stream and the frames it adds to the granule position.
struct AudioPacket {
    std::string bytes;
    int64_t frames = 0;
};

// An Ogg file of one stream: its header packets, then `count` audio packets, the i-th
// (from 1) `audio(i)`.
std::string ogg_stream_of(const std::vector<std::string>& headers, size_t count,
                          const std::function<AudioPacket(size_t)>& audio) {
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    std::string out;
    ogg_page page;
    const auto append = [&] {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    };
    const auto put = [&](const std::string& bytes, int64_t granule, bool bos, bool eos) {
        ogg_packet p{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), static_cast<long>(bytes.size()),
                     bos, eos, granule, 0};
        ogg_stream_packetin(&os, &p);
        while (ogg_stream_pageout(&os, &page)) append();
    };
    for (size_t i = 0; i < headers.size(); ++i) {
        put(headers[i], 0, i == 0, false);
        while (ogg_stream_flush(&os, &page)) append();
    }
    int64_t granule = 0;
    for (size_t i = 1; i <= count; ++i) {
        const AudioPacket packet = audio(i);
        granule += packet.frames;
        put(packet.bytes, granule, false, i == count);
    }
    while (ogg_stream_flush(&os, &page)) append();
    ogg_stream_clear(&os);
    return out;
}

// The first `count` packets of an Ogg file's first stream, its headers first.
std::vector<std::string> ogg_packets(const std::string& ogg, size_t count) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* to = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    std::memcpy(to, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    ogg_stream_state os;
    ogg_page page;
    ogg_packet packet;
    std::vector<std::string> packets;
    bool first = true;
    while (packets.size() < count && ogg_sync_pageout(&sync, &page) == 1) {
        if (first) ogg_stream_init(&os, ogg_page_serialno(&page));
        first = false;
        ogg_stream_pagein(&os, &page);
        while (packets.size() < count && ogg_stream_packetout(&os, &packet) == 1)
            packets.emplace_back(reinterpret_cast<const char*>(packet.packet), static_cast<size_t>(packet.bytes));
    }
    ogg_stream_clear(&os);
    ogg_sync_clear(&sync);
    return packets;
}

// A megabyte of Ogg whose pages state a length past what AUDIO.LOADWAV holds for a file
// of its size (silence codes to almost nothing) is refused from that length, before any
// room is made for it or a frame decoded: Opus of empty 10 ms frames (about 5,000 s) and
// Vorbis of 1-byte packets (its long blocks: about 23,000 s). AUDIO.LOADMUS takes both.
TEST(SoundFiles, OggStatingALengthPastTheLimitIsRefusedAtOnce) {
    // Mono at 48 kHz, a pre-skip of 312 frames; comments of no vendor and none of its own.
    const std::string head("OpusHead\x01\x01\x38\x01\x80\xBB\0\0\0\0\0", 19);
    const std::string tags("OpusTags\0\0\0\0\0\0\0\0", 16);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"Opus", ogg_stream_of({head, tags}, 500000, [](size_t) { return AudioPacket{"\xF0", 480}; })},
        {"Vorbis",
         ogg_stream_of(ogg_packets(fixture("vorbis_mono.ogg"), 3), 500000, [](size_t) { return AudioPacket{"\x02", 1024}; })},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_LT(k.bytes.size(), size_t{2} << 20);
        DecodedSound d;
        {
            LargestAllocation watch;
            EXPECT_FALSE(decode_sound_file(k.bytes, "x.ogg", d));
            EXPECT_LT(LargestAllocation::largest, size_t{1} << 20);
        }
        EXPECT_STREQ(SDL_GetError(),
                     "a sound longer than AUDIO.LOADWAV holds for a file of its size (AUDIO.LOADMUS plays it)");
        MusicFile music;
        EXPECT_TRUE(open_music_file(k.bytes, "x.ogg", music)) << SDL_GetError();
    }
}

// An Opus packet that holds no frames adds none: an empty one (which libopus takes for a
// lost packet and fills with 120 ms of made-up sound) or one whose table of contents
// counts no frames, after every packet of a stream, leaves its sound and its stated
// length as they were.
TEST(SoundFiles, OpusPacketsOfNoFramesAddNone) {
    const std::vector<std::string> packets = ogg_packets(fixture("opus_mono.opus"), SIZE_MAX);
    ASSERT_GT(packets.size(), 10u);
    const std::vector<std::string> headers(packets.begin(), packets.begin() + 2);
    const size_t audio = packets.size() - 2;
    const auto packet = [&](size_t i) { return AudioPacket{packets[1 + i], opus_packet_frames(packets[1 + i])}; };
    const std::string plain = ogg_stream_of(headers, audio, packet);
    DecodedSound want;
    ASSERT_TRUE(decode_sound_file(plain, "x.opus", want)) << SDL_GetError();
    for (const std::string& none : {std::string(), std::string("\x03\x00", 2)}) {
        SCOPED_TRACE(none.size());
        const std::string bytes =
            ogg_stream_of(headers, 2 * audio, [&](size_t i) { return i % 2 ? packet((i + 1) / 2) : AudioPacket{none, 0}; });
        DecodedSound d;
        ASSERT_TRUE(decode_sound_file(bytes, "x.opus", d)) << SDL_GetError();
        ASSERT_EQ(d.bytes, want.bytes);
        EXPECT_EQ(std::memcmp(d.data, want.data, d.bytes), 0);
        EXPECT_EQ(ogg_stated_frames(bytes), ogg_stated_frames(plain));
    }
}

// No refusal of any file of the sound fuzz corpus, nor of any of them with a byte of its
// first 64 changed, is in the words of a library: each says what is wrong in the
// player's own.
TEST(SoundFiles, RefusalsAreNeverALibrarysWords) {
    std::vector<std::string> library;
    for (int i = 1; i < 256; ++i) {
        const std::string text = sf_error_number(i);
        if (text.find("No error defined") == std::string::npos) library.push_back(text);
    }
    ASSERT_GT(library.size(), 100u);
    MemoryMixer m;
    int refusals = 0, inputs = 0;
    const auto check = [&](const std::string& bytes, const std::string& name) {
        ++inputs;
        DecodedSound d;
        SDL_ClearError();
        if (decode_sound_file(bytes, "input.au", d)) return;
        ++refusals;
        const std::string why = SDL_GetError();
        ASSERT_FALSE(why.empty()) << name;
        for (const std::string& text : library) ASSERT_EQ(why.find(text), std::string::npos) << name << ": " << why;
    };
    for (const auto& entry : std::filesystem::directory_iterator(ZVB_SOUND_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = entry.path().filename().string();
        check(bytes, name);
        for (size_t at = 0; at < std::min<size_t>(bytes.size(), 64); ++at)
            for (const uint8_t value : {0x00, 0xFF, 0x7F}) {
                std::string mutant = bytes;
                mutant[at] = static_cast<char>(value);
                check(mutant, name + " with byte " + std::to_string(at) + " " + std::to_string(value));
            }
    }
    std::printf("%d refusals of %d inputs, none in a library's words\n", refusals, inputs);
    EXPECT_GT(refusals, 1000);
}

}  // namespace
}  // namespace zvb::test
