// The synthesizer through its real audio callback on SDL's disk driver, in the blocks
// the device asks for: the device's output saved as a WAV in the device's own format,
// read back with SDL_LoadWAV, converted to mono floats and measured.
#include <unsupported/Eigen/FFT>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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
        open_device("0.25");
    }
    // SOUND.INIT on the disk driver playing at `timescale` times real time, in blocks of
    // `frames` frames (0: SDL's own size); what it wrote before is dropped.
    void open_device(const char* timescale, int frames = 0) {
        c("SOUND.SHUTDOWN");
        SDL_SetHintWithPriority(SDL_HINT_AUDIO_DISK_TIMESCALE, timescale, SDL_HINT_OVERRIDE);
        if (frames > 0)
            SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, std::to_string(frames).c_str(), SDL_HINT_OVERRIDE);
        else
            SDL_ResetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES);
        c("SOUND.INIT");
        ASSERT_TRUE(SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(synth_engine().synth_stream), &spec, &block));
        frame_bytes = SDL_AUDIO_FRAMESIZE(spec);
    }
    int64_t queued() { return std::stoll(value_to_string(c("SOUND.QUEUED"))); }
    void TearDown() override {
        c("SOUND.SHUTDOWN");
        for (const char* hint : {SDL_HINT_AUDIO_DRIVER, SDL_HINT_AUDIO_DISK_OUTPUT_FILE, SDL_HINT_AUDIO_DISK_TIMESCALE,
                                 SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES})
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
    // All the device has written from frame `from` on, mixed down to mono floats at the
    // device's rate.
    std::vector<float> output(std::uintmax_t from = 0) {
        std::ifstream in(raw_path, std::ios::binary);
        const std::uintmax_t skipped = from * static_cast<std::uintmax_t>(frame_bytes);
        std::string raw(static_cast<size_t>(std::max<std::uintmax_t>(skipped, frames_written() * frame_bytes) - skipped), '\0');
        in.seekg(static_cast<std::streamoff>(skipped));
        in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
        raw.resize(static_cast<size_t>(in.gcount()));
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
// value queued has been heard: nothing of it plays later than the block the device is
// writing then. (The signal's first frames, where it rises from silence at its steepest,
// ring as a band-limited start does, by up to a fifth more than its own step.)
TEST_F(DiskDevice, BuffersQueuedWhenTheQueueIsEmptyPlayAsOneSignal) {
    constexpr size_t kRise = 64;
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
        for (size_t i = kRise; i < heard.size(); ++i) worst = std::max(worst, std::fabs(heard[i] - heard[i - 1]));
        EXPECT_LE(worst, own * 1.01) << "the signal's own step is " << own;
        EXPECT_LT(last_heard, p.emptied + block);
    }
}

}  // namespace
}  // namespace zvb::test

namespace zvb::test {
namespace {

// A program that streams as the docs say, keeping half a second queued in buffers
// of 256 values, is heard without a gap, in the device's largest blocks too, at real
// time: the signal (0.3 + 0.2 sin, never near 0) is sound from its first frame to its
// last, and as long as its values. Buffers shorter than the device's block gapped at
// nearly every join when the docs said to queue the next one whenever SOUND.QUEUED()
// fell below one buffer's bytes: the device takes a whole block at once, and SOUND.QUEUED()
// did not count what it had taken and not yet played. (bench/pcm_stream_gaps.sh runs
// the whole matrix of sizes, rates and blocks.)
TEST_F(DiskDevice, AStreamKeptHalfASecondAheadNeverGaps) {
    Deadline guard;
    const struct {
        int rate, channels, block;
    } streams[] = {{8000, 1, 4096}, {22050, 1, 1024}, {48000, 2, 4096}};
    for (const auto& s : streams) {
        SCOPED_TRACE(std::to_string(s.rate) + " Hz, " + std::to_string(s.channels) + " channels, blocks of " +
                     std::to_string(s.block));
        open_device("1", s.block);
        ASSERT_EQ(block, s.block);
        const int64_t lead = int64_t{s.rate} * s.channels * 2;
        const int per_buffer = 256 / s.channels;
        const int frames = s.rate / per_buffer * per_buffer;  // a second
        for (int at = 0; at < frames; at += per_buffer) {
            ASSERT_TRUE(wait_until([&] { return queued() < lead; }));
            std::vector<Value> buffer;
            for (int i = at; i < at + per_buffer; ++i)
                for (int ch = 0; ch < s.channels; ++ch)
                    buffer.push_back(F(0.3 + 0.2 * std::sin(2 * M_PI * 440 * i / s.rate + ch)));
            c("SOUND.PLAYBUFFER", {value_new_array(std::move(buffer)), I(s.rate), I(s.channels)});
        }
        ASSERT_TRUE(wait_until([&] { return queued() == 0; }));
        ASSERT_TRUE(wait_for(frames_written() + 2 * block));
        const std::vector<float> x = output();
        size_t first = x.size(), last = 0, quiet = 0;
        for (size_t i = 0; i < x.size(); ++i)
            if (std::fabs(x[i]) > 0.05f) {
                first = std::min(first, i);
                last = i;
            }
        ASSERT_LT(first, last);
        for (size_t i = first; i <= last; ++i) quiet += std::fabs(x[i]) <= 0.05f;
        EXPECT_EQ(quiet, 0u) << "frames of silence within the stream";
        const double length = static_cast<double>(frames - 1) * spec.freq / s.rate + 1;
        EXPECT_NEAR(static_cast<double>(last - first + 1), length, 4.0);
    }
}

// The power spectrum (in dB) of `n` frames of `mono` from `from`, through a 4-term
// Blackman-Harris window (side lobes 92 dB down): bin k is k * rate / n Hz.
std::vector<double> spectrum_db(const std::vector<float>& mono, size_t from, size_t n) {
    std::vector<float> windowed(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        windowed[i] = static_cast<float>(w * mono[from + i]);
    }
    Eigen::FFT<float> fft;
    std::vector<std::complex<float>> bins;
    fft.fwd(bins, windowed);
    std::vector<double> db(n / 2);
    for (size_t k = 0; k < n / 2; ++k) db[k] = 10 * std::log10(std::norm(bins[k]) + 1e-30);
    return db;
}

// How far (dB) the loudest bin outside `bands` lies below the loudest inside them, over
// the frequencies from 20 Hz to 20 Hz short of half the rate. A band is [low, high] Hz,
// widened by 60 Hz each side for the window's main lobe.
double stray_db(const std::vector<double>& db, double rate, const std::vector<std::array<double, 2>>& bands) {
    const double hz = rate / (2.0 * static_cast<double>(db.size()));
    double in = -1e9, out = -1e9;
    for (size_t k = 0; k < db.size(); ++k) {
        const double f = static_cast<double>(k) * hz;
        if (f < 20 || f > rate / 2 - 20) continue;
        bool inside = false;
        for (const auto& b : bands) inside |= f >= b[0] - 60 && f <= b[1] + 60;
        (inside ? in : out) = std::max(inside ? in : out, db[k]);
    }
    return in - out;
}

// Sound queued at any rate from 8 to 192 kHz comes out of the device with every tone
// above half the lower rate filtered out, neither folded into the audible band nor
// imaged above it: what strays outside the signal's band lies at least 60 dB below it, as
// in sox's resampling of the same values (measured the same way, and printed beside).
// The straight lines drawn between values before folded 0.4 sin(30 kHz) at 96 kHz into a
// 14.1 kHz tone 2.9 dB below the 1 kHz one and imaged a low tone at 8 kHz 11 dB below it.
TEST_F(DiskDevice, ResampledStreamsHaveNoFoldsOrImages) {
    Deadline guard;
    const double device = spec.freq;
    struct Case {
        int rate;
        std::vector<double> tones;  // Hz, at 0.4 each; a speech-like band when empty
    };
    const Case cases[] = {
        {8000, {440, 3200}},    {8000, {}},              {11025, {440, 4410}},  {22050, {440, 8820}},
        {32000, {1000, 12800}}, {48000, {1000, 23000}}, {96000, {1000, 30000}}, {192000, {1000, 60000}},
    };
    constexpr size_t kWindow = 16384;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.rate) + " Hz" + (k.tones.empty() ? ", speech-like" : ""));
        // The values, and the band each part of them keeps at the lower of the two rates.
        const double kept = 0.45 * std::min<double>(k.rate, device);
        std::vector<float> values(static_cast<size_t>(k.rate / 2));
        std::vector<std::array<double, 2>> bands;
        if (k.tones.empty()) {
            // 40 tones of random phase from 300 to 3400 Hz, as telephone speech fills its band.
            uint32_t seed = 7;
            for (int t = 0; t < 40; ++t) {
                seed = seed * 1103515245u + 12345u;
                const double f = 300 + 3100.0 * t / 39, phase = (seed >> 8) % 1000 * 0.00628;
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] += static_cast<float>(0.02 * std::sin(2 * M_PI * f * static_cast<double>(i) / k.rate + phase));
            }
            bands.push_back({300, 3400});
        } else
            for (const double f : k.tones) {
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] += static_cast<float>(0.4 * std::sin(2 * M_PI * f * static_cast<double>(i) / k.rate));
                if (f < kept) bands.push_back({f, f});
            }

        const std::uintmax_t start = frames_written();
        std::vector<Value> buffer;
        for (const float v : values) buffer.push_back(F(v));
        c("SOUND.PLAYBUFFER", {value_new_array(std::move(buffer)), I(k.rate), I(1)});
        ASSERT_TRUE(wait_until([&] { return queued() == 0; }));
        const std::vector<float> played = output(start);
        size_t first = 0;
        while (first < played.size() && std::fabs(played[first]) < 1e-3f) ++first;
        ASSERT_GE(played.size(), first + static_cast<size_t>(device / 8) + kWindow);
        const double ours = stray_db(spectrum_db(played, first + static_cast<size_t>(device / 8), kWindow), device, bands);

        // sox's rate effect at its default (high) quality, on the same values as raw floats.
        const std::string in = temp_path("stray.f32"), out = temp_path("stray_sox.f32");
        write_file(in, std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
        const std::string command = "sox -t f32 -r " + std::to_string(k.rate) + " -c 1 " + in + " -t f32 " + out +
                                    " rate " + std::to_string(spec.freq);
        ASSERT_EQ(std::system(command.c_str()), 0) << command << " (sox is installed by tools/install-deps.sh)";
        std::ifstream sox_file(out, std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(sox_file)), std::istreambuf_iterator<char>());
        std::remove(in.c_str());
        std::remove(out.c_str());
        std::vector<float> sox(raw.size() / sizeof(float));
        std::memcpy(sox.data(), raw.data(), sox.size() * sizeof(float));
        ASSERT_GE(sox.size(), static_cast<size_t>(device / 8) + kWindow);
        const double theirs = stray_db(spectrum_db(sox, static_cast<size_t>(device / 8), kWindow), device, bands);

        std::printf("%6d Hz%s: strays %.1f dB down (sox: %.1f dB)\n", k.rate, k.tones.empty() ? " speech" : "", ours,
                    theirs);
        EXPECT_GE(ours, 60.0);
        EXPECT_GE(theirs, 60.0) << "the measure itself";
    }
}

}  // namespace
}  // namespace zvb::test
