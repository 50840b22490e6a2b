// The sample player's sound files: what every listed format and encoding decodes to,
// checked against the files' own samples, the G.711 tables and SDL's WAV reader; the
// refusals and their reasons; and decoded sounds played on a mixer that renders into
// memory, one sample frame at a time too.
#include <SDL3_mixer/SDL_mixer.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sound/sound_files.h"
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

// Where both sound families read WAV files, they read the same samples: libsndfile's
// decoding, as 32-bit floats, equals SDL's reader's (the synthesizer's) in every
// encoding SDL's reader takes.
TEST(SoundFiles, WavEncodingsDecodeAsTheSynthesizersReader) {
    const auto as_floats = [](const SDL_AudioSpec& spec, const Uint8* data, size_t bytes) {
        const SDL_AudioSpec f32{SDL_AUDIO_F32, spec.channels, spec.freq};
        Uint8* out = nullptr;
        int out_bytes = 0;
        EXPECT_TRUE(SDL_ConvertAudioSamples(&spec, data, static_cast<int>(bytes), &f32, &out, &out_bytes));
        std::vector<float> v(static_cast<size_t>(out_bytes) / sizeof(float));
        if (out_bytes > 0) std::memcpy(v.data(), out, static_cast<size_t>(out_bytes));
        SDL_free(out);
        return v;
    };
    for (const char* file : {"pcm8_mono.wav", "pcm16_stereo.wav", "pcm24_mono.wav", "float32_stereo.wav",
                             "alaw_mono.wav", "mulaw_mono.wav", "ima_adpcm_mono.wav", "ms_adpcm_mono.wav"}) {
        SCOPED_TRACE(file);
        const std::string bytes = fixture(file);
        SDL_AudioSpec spec{};
        Uint8* data = nullptr;
        Uint32 len = 0;
        ASSERT_TRUE(SDL_LoadWAV_IO(SDL_IOFromConstMem(bytes.data(), bytes.size()), true, &spec, &data, &len));
        const std::vector<float> sdl = as_floats(spec, data, len);
        SDL_free(data);
        const DecodedSound d = decoded(file);
        EXPECT_EQ(d.spec.channels, spec.channels);
        EXPECT_EQ(d.spec.freq, spec.freq);
        const std::vector<float> ours = as_floats(d.spec, d.data, d.bytes);
        ASSERT_EQ(ours.size(), sdl.size());
        ASSERT_GT(ours.size(), 0u);
        for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], sdl[i]) << i;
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

// Files the sample player refuses, each with its reason; and the shapes and names it
// takes at the edges of its limits.
TEST(SoundFiles, RefusalsSayWhyAndTheLimitsHold) {
    const struct {
        const char* what;
        std::string bytes;
        const char* path;
        const char* refusal;  // nullptr: decodes
    } cases[] = {
        {"no sound file", "hello, world", "x.wav", "not a WAV, AIFF, AU or VOC file"},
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

}  // namespace
}  // namespace zvb::test
