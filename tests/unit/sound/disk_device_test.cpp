// The synthesizer through its real audio callback on SDL's disk driver, in the blocks
// the device asks for: the device's output saved as a WAV in the device's own format,
// read back with SDL_LoadWAV, converted to mono floats and measured.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "unit/progress.h"
#include "unit/sound/heard.h"
#include "unit/sound/sound_support.h"

namespace zvb::test {
namespace {

struct DiskDevice : SoundMachine {
    std::string raw_path = temp_path("disk.raw"), wav_path = temp_path("disk.wav");
    SDL_AudioSpec spec{};
    int block = 0;  // the device's buffer, in frames
    int frame_bytes = 0;

    void SetUp() override {
        SoundMachine::SetUp();
        std::remove(raw_path.c_str());
        SDL_Quit();  // audio comes up again on the disk driver, over the environment's dummy
        SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, raw_path.c_str(), SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIO_DISK_TIMESCALE, "0.25", SDL_HINT_OVERRIDE);
        c("SOUND.INIT");
        ASSERT_TRUE(SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(synth_engine().synth_stream), &spec, &block));
        frame_bytes = SDL_AUDIO_FRAMESIZE(spec);
    }
    void TearDown() override {
        c("SOUND.SHUTDOWN");
        for (const char* hint : {SDL_HINT_AUDIO_DRIVER, SDL_HINT_AUDIO_DISK_OUTPUT_FILE, SDL_HINT_AUDIO_DISK_TIMESCALE})
            SDL_ResetHint(hint);
        std::remove(raw_path.c_str());
        std::remove(wav_path.c_str());
        SoundMachine::TearDown();
    }

    std::uintmax_t frames_written() {
        std::error_code ec;
        const std::uintmax_t bytes = std::filesystem::file_size(raw_path, ec);
        return ec ? 0 : bytes / static_cast<std::uintmax_t>(frame_bytes);
    }
    // Waits for the device to have written `frames` frames: true once it has, false
    // after 60 s without them.
    bool wait_for(std::uintmax_t frames) {
        return wait_until([&] { return frames_written() >= frames; });
    }
    // All the device has written, mixed down to mono floats at the device's rate.
    std::vector<float> output() {
        std::ifstream in(raw_path, std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        raw.resize(raw.size() - raw.size() % frame_bytes);
        write_file(wav_path, wav_bytes(SDL_AUDIO_ISFLOAT(spec.format) ? 3 : 1, spec.channels, spec.freq,
                                       SDL_AUDIO_BITSIZE(spec.format), raw));
        SDL_AudioSpec got{};
        Uint8* data = nullptr;
        Uint32 len = 0;
        EXPECT_TRUE(SDL_LoadWAV(wav_path.c_str(), &got, &data, &len)) << SDL_GetError();
        EXPECT_EQ(len, raw.size());
        const SDL_AudioSpec mono{SDL_AUDIO_F32, 1, got.freq};
        Uint8* converted = nullptr;
        int converted_len = 0;
        EXPECT_TRUE(SDL_ConvertAudioSamples(&got, data, static_cast<int>(len), &mono, &converted, &converted_len));
        SDL_free(data);
        const float* x = reinterpret_cast<const float*>(converted);
        std::vector<float> out(x, x + converted_len / 4);
        SDL_free(converted);
        return out;
    }
};

TEST_F(DiskDevice, ASineIsA440HzTone) {
    c("SOUND.VOICE", {I(0), S("SINE"), F(0.001), F(0.1), F(1.0), F(0.1)});
    c("SOUND.PLAY", {I(0), S("A4")});
    // Counted from the note, not from the device's start: the device plays on while a
    // loaded machine holds this thread back.
    const std::uintmax_t start = frames_written();
    ASSERT_TRUE(wait_for(start + static_cast<std::uintmax_t>(spec.freq + 4 * block)))
        << "the device did not play a second";
    c("SOUND.SHUTDOWN");
    const std::vector<float> x = output();
    float peak = 0;
    size_t first = x.size();
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(std::isfinite(x[i])) << i;
        peak = std::max(peak, std::fabs(x[i]));
        if (first == x.size() && std::fabs(x[i]) > 0.01f) first = i;
    }
    EXPECT_GT(peak, 0.5f);
    // Over one second from the note's start.
    const size_t second = static_cast<size_t>(spec.freq);
    ASSERT_LE(first + second, x.size());
    EXPECT_NEAR(crossing_hz(x, first, first + second) * spec.freq / 44100, 440, 0.5);
}

// c5*24 at 480 BPM is 24 notes a cycle of 735 frames each, shorter than the device's
// blocks: every one is heard, the notes of one block together.
TEST_F(DiskDevice, NotesShorterThanABlockAreHeard) {
    c("SOUND.BPM", {I(480)});
    c("SOUND.VOICE", {I(0), S("SINE"), F(0.001), F(0.01), I(0), F(0.001)});  // a pluck of 486 frames
    c("SOUND.GAIN", {I(0), F(0.3)});  // five at once stay within full scale
    // One pluck's peak, from the engine's code on a copy of the channel.
    SynthEngine one;
    one.channels[0] = synth_engine().channels[0];
    start_note(one, synth_alloc_voice(one, 0), 0, midi_to_hz(72));
    std::vector<float> pluck(400);
    synth_render(one, pluck.data(), 200);
    float peak = 0;
    for (const float x : left_of(pluck)) peak = std::max(peak, std::fabs(x));

    c("SOUND.NOTE", {S("c5*24 c5*24"), B(false)});  // two cycles, one second
    const std::uintmax_t start = frames_written();  // the notes start at most a block later
    ASSERT_TRUE(wait_for(start + spec.freq * 3 / 2));
    c("SOUND.SHUTDOWN");
    EXPECT_EQ(plucks_heard(output(), peak), 48) << "in blocks of " << block << " frames";
}

// SOUND.RESET silences everything, what SOUND.PLAYBUFFER queued too.
TEST_F(DiskDevice, ResetSilencesAQueuedBuffer) {
    std::vector<Value> tone;
    for (int i = 0; i < 4 * 44100; ++i) tone.push_back(F(0.5 * std::sin(2 * M_PI * 440 * i / 44100.0)));
    c("SOUND.PLAYBUFFER", {value_new_array(std::move(tone)), I(44100), I(1)});
    const std::uintmax_t start = frames_written();
    ASSERT_TRUE(wait_for(start + spec.freq / 4));
    c("SOUND.RESET");
    const std::uintmax_t reset = frames_written();
    EXPECT_EQ(value_to_string(c("SOUND.QUEUED")), "0");
    ASSERT_TRUE(wait_for(reset + spec.freq / 2));
    c("SOUND.SHUTDOWN");
    const std::vector<float> x = output();
    float before = 0, after = 0;
    for (size_t i = start; i < reset; ++i) before = std::max(before, std::fabs(x[i]));
    // The device may have taken a few blocks of the buffer before the reset.
    for (size_t i = reset + 4 * block; i < x.size(); ++i) after = std::max(after, std::fabs(x[i]));
    EXPECT_GT(before, 0.3f);
    EXPECT_EQ(after, 0.0f);
}

// A buffer at a rate the device resamples plays to its last frame once nothing follows
// it, and SOUND.QUEUED comes to 0: the stream held back its last frames for the
// resampler's filter, which never played, and SOUND.QUEUED stayed above 0 for ever (28
// bytes of a buffer at 22050 Hz), so a program waiting for it to empty waited for ever.
// A buffer of n values sounds from its first value to its last, n - 1 of its periods.
TEST_F(DiskDevice, ABufferAtAnotherRatePlaysToItsLastFrame) {
    for (const int rate : {8000, 22050}) {
        SCOPED_TRACE(rate);
        const int frames = rate / 4;
        const std::uintmax_t start = frames_written();
        c("SOUND.PLAYBUFFER", {value_new_array(std::vector<Value>(static_cast<size_t>(frames), F(0.5))), I(rate), I(1)});
        const std::uintmax_t length = static_cast<std::uintmax_t>(frames - 1) * spec.freq / rate + 1;
        // Waits for the queue to empty, not for a count of frames from `start`: the device
        // plays on while a loaded machine holds this thread back before the buffer is queued.
        ASSERT_TRUE(wait_until([&] { return value_to_string(c("SOUND.QUEUED")) == "0"; }))
            << "SOUND.QUEUED never came to 0";
        ASSERT_TRUE(wait_for(frames_written() + 2 * block));
        const std::vector<float> x = output();
        size_t loud = 0;
        for (size_t i = start; i < x.size(); ++i) loud += std::fabs(x[i]) > 0.25f;
        EXPECT_NEAR(static_cast<double>(loud), static_cast<double>(length), 2.0);
    }
}

}  // namespace
}  // namespace zvb::test

namespace zvb::test {
namespace {

// A program that queues its next buffer once SOUND.QUEUED() reads 0 hears its buffers as
// one signal at every rate: left aside the silence the device played while the program
// was late (the device plays whole blocks), no step is larger than the signal's own,
// and every value plays. At another rate than the device's, each join stepped by up to
// half the tone's height: the stream's resampler played a buffer's last values against
// silence and began the next one from silence. SOUND.QUEUED() reads 0 only once the last
// value queued has been taken by the device: nothing of it plays later than the block
// the device is writing then.
TEST_F(DiskDevice, BuffersQueuedWhenTheQueueIsEmptyPlayAsOneSignal) {
    Deadline guard;
    struct Played {
        int rate;
        long values;
        std::uintmax_t start, emptied;  // frames the device had written
    };
    std::vector<Played> played;
    for (const int rate : {8000, 11025, 22050, 44100, 48000}) {
        const double hz = 217.0 * rate / 22050;  // a step of 0.031 between values
        const int length = rate / 20 + 7;        // ends anywhere in a block
        Played p{rate, 0, frames_written(), 0};
        for (int b = 0; b < 16; ++b) {
            std::vector<Value> buffer;
            for (int i = 0; i < length; ++i, ++p.values)
                buffer.push_back(F(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(p.values) / rate)));
            c("SOUND.PLAYBUFFER", {value_new_array(std::move(buffer)), I(rate), I(1)});
            ASSERT_TRUE(wait_until([&] { return value_to_string(c("SOUND.QUEUED")) == "0"; })) << rate;
            p.emptied = frames_written();
        }
        ASSERT_TRUE(wait_for(p.emptied + 4 * block));
        played.push_back(p);
    }
    c("SOUND.SHUTDOWN");
    const std::vector<float> x = output();
    for (size_t r = 0; r < played.size(); ++r) {
        const Played& p = played[r];
        SCOPED_TRACE(p.rate);
        const size_t end = r + 1 < played.size() ? played[r + 1].start : x.size();
        std::vector<float> heard;
        size_t last_heard = 0;
        for (size_t i = p.start; i < end; ++i)
            if (x[i] != 0.0f) {
                heard.push_back(x[i]);
                last_heard = i;
            }
        // Frames that fall on a zero of the tone are left out too: a few.
        const double frames = static_cast<double>(p.values) * spec.freq / p.rate;
        EXPECT_NEAR(static_cast<double>(heard.size()), frames, frames / 1000);
        const double own = 2 * M_PI * (217.0 * p.rate / 22050) * 0.5 / spec.freq;
        float worst = 0;
        for (size_t i = 1; i < heard.size(); ++i) worst = std::max(worst, std::fabs(heard[i] - heard[i - 1]));
        EXPECT_LE(worst, own * 1.01) << "the signal's own step is " << own;
        EXPECT_LT(last_heard, p.emptied + block);
    }
}

}  // namespace
}  // namespace zvb::test
