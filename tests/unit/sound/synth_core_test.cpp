// The synthesizer's core with exact numbers: notes and degrees, the oscillator, the
// envelope, voice allocation, unison and pan, the master mix and its effects, sample
// speed, and the guards that keep one bad number from silencing the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sound/synth_engine.h"
#include "unit/sound/heard.h"

namespace zvb {
namespace {

// A fresh engine with its lines sized, as after SOUND.INIT, but without SDL.
std::unique_ptr<SynthEngine> fresh_engine() {
    build_note_table();
    auto e = std::make_unique<SynthEngine>();
    synth_engine_size_lines(*e);
    return e;
}

std::vector<float> render(SynthEngine& e, int frames) {
    std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
    synth_render(e, out.data(), frames);
    return out;
}

TEST(Notes, NamesNumbersAndDegrees) {
    build_note_table();
    const struct {
        const char* text;
        int32_t midi;
    } names[] = {{"c4", 60}, {"C4", 60}, {"db4", 61}, {"C#4", 61}, {"bb3", 58}, {"A4", 69},
                 {"C0", 12}, {"B8", 119}, {"C", -1},  {"H4", -1},  {"C9", -1},  {"E#4", -1}, {" C4", -1}};
    for (const auto& n : names) EXPECT_EQ(note_name_to_midi(n.text), n.midi) << n.text;

    EXPECT_EQ(note_to_hz("A4"), 440.0f);
    EXPECT_EQ(note_to_hz("440"), 440.0f);
    EXPECT_FLOAT_EQ(note_to_hz("261.63"), 261.63f);
    EXPECT_EQ(note_to_hz("xyz"), 0.0f);
    EXPECT_EQ(note_to_hz("1e300"), 0.0f);  // beyond a float: no frequency

    SynthEngine e;
    const struct {
        int64_t degree;
        float hz;
    } degrees[] = {{0, 130.81278f}, {2, 164.81378f}, {7, 261.62558f}, {-1, 123.47083f}, {-8, 61.735413f}};
    for (const auto& d : degrees) EXPECT_NEAR(scale_degree_to_hz(e, 0, d.degree), d.hz, 1e-3) << d.degree;
    e.channels[1].scale_intervals.clear();
    EXPECT_EQ(scale_degree_to_hz(e, 1, 3), 440.0f);
    // A locale with a decimal comma does not change how numbers in notes read.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_FLOAT_EQ(note_to_hz("261.63"), 261.63f);
        setlocale(LC_NUMERIC, "C");
    }
}

TEST(Oscillator, ShapesAndNoiseRange) {
    SynthEngine e;
    const float dt = 440.0f * kFrameTime;
    EXPECT_EQ(oscillator(e, WAVE_SQUARE, 0.25f, dt), 1.0f);
    EXPECT_EQ(oscillator(e, WAVE_SQUARE, 0.75f, dt), -1.0f);
    EXPECT_EQ(oscillator(e, WAVE_SAW, 0.5f, dt), 0.0f);
    EXPECT_EQ(oscillator(e, WAVE_TRIANGLE, 0.0f, dt), 1.0f);
    EXPECT_EQ(oscillator(e, WAVE_TRIANGLE, 0.5f, dt), -1.0f);
    EXPECT_EQ(oscillator(e, WAVE_SAMPLE, 0.3f, dt), 0.0f);
    EXPECT_EQ(wave_name_to_type("square"), WAVE_SINE);
    EXPECT_EQ(wave_name_to_type("SQUARE"), WAVE_SQUARE);
    float lo = 0, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        const float x = oscillator(e, WAVE_NOISE, 0, dt);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, -0.99f);  // the 15-bit generator covers the whole range
    EXPECT_GT(hi, 0.99f);
}

TEST(Voices, EnvelopeStagesAndZeroSustain) {
    auto e = fresh_engine();
    e->channels[0].attack = 0;  // behaves as 1 ms
    e->channels[0].sustain = 0;
    e->channels[0].decay = 0.01f;
    const int v = synth_alloc_voice(*e, 0);
    start_note(*e, v, 0, 440);
    SynthVoice& voice = e->voices[v];
    for (int frame = 1; frame <= 44; ++frame) render_voice(*e, voice);
    EXPECT_LT(voice.env_level, 1.0f);
    render_voice(*e, voice);
    EXPECT_EQ(voice.env_level, 1.0f);  // the 45th frame
    EXPECT_EQ(voice.env_state, ENV_DECAY);
    for (int frame = 0; frame < 442 && voice.env_state == ENV_DECAY; ++frame) render_voice(*e, voice);
    EXPECT_EQ(voice.env_state, ENV_OFF);  // sustain 0: free without a release

    // Release starts from the current level and takes level x release seconds.
    e->channels[1].attack = 1.0f;
    const int w = synth_alloc_voice(*e, 1);
    start_note(*e, w, 1, 440);
    for (int i = 0; i < 4410; ++i) render_voice(*e, e->voices[w]);
    EXPECT_NEAR(e->voices[w].env_level, 0.1f, 1e-4);
    e->voices[w].env_state = ENV_RELEASE;
    e->voices[w].release = 1.0f;
    int frames = 0;
    while (e->voices[w].env_state == ENV_RELEASE) {
        render_voice(*e, e->voices[w]);
        ++frames;
    }
    EXPECT_NEAR(frames, 4410, 2);
}

TEST(Voices, StealingTakesTheQuietestReleasingVoice) {
    auto e = fresh_engine();
    for (int i = 0; i < kVoiceCount; ++i) start_note(*e, synth_alloc_voice(*e, 0), 0, 440);
    EXPECT_EQ(synth_alloc_voice(*e, 0), -1);  // nothing releasing: nothing to take
    const struct {
        int voice;
        float level;
    } releasing[] = {{5, 0.4f}, {20, 0.1f}, {9, 0.1f}};
    for (const auto& r : releasing) {
        e->voices[r.voice].env_state = ENV_RELEASE;
        e->voices[r.voice].env_level = r.level;
    }
    EXPECT_EQ(synth_alloc_voice(*e, 3), 9);
    EXPECT_EQ(e->voices[9].channel, 3);
    EXPECT_EQ(e->voices[9].env_state, ENV_OFF);
}

// One frame of a voice in sustain at level 1, for the output stages.
StereoFrame sustained_frame(SynthEngine& e, int channel, float phase) {
    const int v = synth_alloc_voice(e, channel);
    start_note(e, v, channel, 0.0f);
    e.voices[v].env_state = ENV_SUSTAIN;
    e.voices[v].env_level = 1.0f;
    e.voices[v].phase = phase;
    std::fill(e.voices[v].unison_phase.begin(), e.voices[v].unison_phase.end(), phase);
    return render_voice(e, e.voices[v]);
}

TEST(Voices, PanLawAndUnisonSpread) {
    auto e = fresh_engine();
    e->channels[0].wave = WAVE_SQUARE;  // 1 at phase 0.25
    const struct {
        float pan;
        float left, right;
    } pans[] = {{0.5f, 1, 1}, {0.0f, 2, 0}, {1.0f, 0, 2}, {0.25f, 1.5f, 0.5f}};
    for (const auto& p : pans) {
        e->channels[0].pan = p.pan;
        const StereoFrame f = sustained_frame(*e, 0, 0.25f);
        EXPECT_EQ(f.l, p.left) << p.pan;
        EXPECT_EQ(f.r, p.right) << p.pan;
    }
    e->channels[1].wave = WAVE_SQUARE;
    e->channels[1].unison_voices = 2;
    e->channels[1].unison_width = 1;
    const StereoFrame f = sustained_frame(*e, 1, 0.25f);
    EXPECT_NEAR(f.l, 0.70710677f, 1e-6);  // copy at pan 0 to the left only
    EXPECT_NEAR(f.r, 0.70710677f, 1e-6);
}

TEST(Voices, SampleSpeedAndPositionGuard) {
    auto e = fresh_engine();
    Sample s;
    for (int i = 0; i < 8; ++i) {
        s.data.push_back(static_cast<float>(i));
        s.data.push_back(static_cast<float>(-i));
    }
    e->samples[7] = s;
    e->channels[1].wave = WAVE_SAMPLE;
    e->channels[1].sample_id = 7;
    e->channels[1].sample_root_hz = 440.0f;
    e->channels[1].attack = 1e6f;
    const int v = synth_alloc_voice(*e, 1);
    start_note(*e, v, 1, 880.0f);  // one octave up: two frames per frame
    e->voices[v].env_level = 1.0f;
    e->voices[v].env_state = ENV_SUSTAIN;
    const float expected_left[] = {0, 2, 4, 6};
    for (float x : expected_left) EXPECT_EQ(render_voice(*e, e->voices[v]).l, x);
    EXPECT_EQ(e->voices[v].env_state, ENV_OFF);  // not looping: ends after its last frame

    // A frequency that runs the position backwards ends the sample instead of reading
    // before its data.
    const int w = synth_alloc_voice(*e, 1);
    start_note(*e, w, 1, -880.0f);
    e->voices[w].env_level = 1.0f;
    e->voices[w].env_state = ENV_SUSTAIN;
    EXPECT_EQ(render_voice(*e, e->voices[w]).l, 0.0f);
    EXPECT_EQ(e->voices[w].env_state, ENV_OFF);
    e->voices[w].sample_pos = NAN;
    e->voices[w].env_state = ENV_SUSTAIN;
    EXPECT_EQ(render_voice(*e, e->voices[w]).l, 0.0f);
}

// A sample voice's pitch is the average speed of its read position, which keeps every
// fraction: a single-cycle loop (100 frames of a 441 Hz sine, rooted at A4) from C2 to
// C8, and a 4 s sample a few semitones up, read 3 s in and beyond (where a float's steps
// are a 64th of a frame), are within a cent of their notes.
TEST(Voices, SamplesKeepTheirPitch) {
    const struct {
        int frames;
        bool loop;
        std::initializer_list<int> notes;  // MIDI numbers
    } cases[] = {
        {100, true, {36, 48, 60, 64, 76, 84, 96, 108}},
        {176400, false, {70, 71, 74}},
    };
    for (const auto& k : cases)
        for (const int note : k.notes) {
            SCOPED_TRACE(std::to_string(k.frames) + " frames at MIDI " + std::to_string(note));
            auto e = fresh_engine();
            std::vector<float>& data = e->samples[1].data;
            for (int i = 0; i < k.frames; ++i) {
                const float x = static_cast<float>(std::sin(2 * M_PI * 441 * i / 44100.0));
                data.insert(data.end(), {x, x});
            }
            SynthChannel& ch = e->channels[0];
            ch.wave = WAVE_SAMPLE;
            ch.sample_id = 1;
            ch.sample_loop = k.loop;
            ch.sample_root_hz = midi_to_hz(69);
            ch.sustain = 1.0f;
            start_note(*e, synth_alloc_voice(*e, 0), 0, midi_to_hz(note));
            const double speed = midi_to_hz(note) / midi_to_hz(69);
            // Looped: two seconds; else from 3 s into the sample to its end.
            const size_t from = k.loop ? 0 : static_cast<size_t>(3 * 44100 / speed);
            const size_t to = k.loop ? 2 * 44100 : static_cast<size_t>(k.frames / speed);
            const std::vector<float> left = test::left_of(render(*e, static_cast<int>(to)));
            EXPECT_NEAR(test::cents(test::crossing_hz(left, from, to), 441 * speed), 0.0, 1.0);
        }
}

// A sample replaced (SFX.LOAD under the same id) while a voice plays it: the voice goes
// on in the new sample, and once it is past the new end it ends as at any end (looping:
// it loops the new sample from where it ran past). A voice past the end of a shorter
// sample stayed active and silent until SOUND.STOP, and the mix, which shares its level
// among the sounding voices, played every other sound 3 dB quieter meanwhile.
TEST(Voices, AVoiceWhoseSampleIsReplacedEndsAtTheNewEnd) {
    const struct {
        bool loop;
        int new_frames;  // of the replacing sample: values 1, 2, ...
        bool ends;       // in the frame after the replacement
        float first;     // the sample voice's first value after it
    } cases[] = {
        {false, 10, true, 0.0f},  // already past the new end
        {false, 0, true, 0.0f},   // emptied: nothing left to play, looping or not
        {true, 0, true, 0.0f},
        {true, 10, false, 1.0f},  // position 1000 of 10 frames: the new sample's frame 0
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.loop ? "looping, " : "") + std::to_string(k.new_frames) + " frames");
        auto e = fresh_engine();
        e->samples[1].data.assign(2 * 4410, 0.25f);
        SynthChannel& ch = e->channels[1];
        ch.wave = WAVE_SAMPLE;
        ch.sample_id = 1;
        ch.sample_loop = k.loop;
        ch.sample_root_hz = 440.0f;
        ch.attack = 0.0f;
        ch.sustain = 1.0f;
        e->channels[0].attack = 0.0f;
        e->channels[0].sustain = 1.0f;
        start_note(*e, synth_alloc_voice(*e, 0), 0, 441.0f);  // a sine beside it
        const int v = synth_alloc_voice(*e, 1);
        start_note(*e, v, 1, 440.0f);
        render(*e, 1003);
        ASSERT_EQ(e->voices[v].sample_pos, 1003.0);
        e->voices[v].sample_pos = 1000.0;

        std::vector<float>& data = e->samples[1].data;
        data.clear();
        for (int i = 0; i < k.new_frames; ++i) data.insert(data.end(), {1.0f + i, 1.0f + i});
        SynthVoice probe = e->voices[v];
        EXPECT_EQ(render_voice(*e, probe).l, k.first) << "the first value after it";
        render(*e, 1);
        EXPECT_EQ(e->voices[v].env_state == ENV_OFF, k.ends);
        if (!k.ends) {
            EXPECT_GE(e->voices[v].sample_pos, 0.0);
            EXPECT_LT(e->voices[v].sample_pos, 10.0);
            continue;
        }
        // The sine alone again: at its full level, not shared with a silent voice.
        float peak = 0;
        for (const float x : test::left_of(render(*e, 200))) peak = std::max(peak, std::fabs(x));
        EXPECT_NEAR(peak, 1.0f, 0.01f);
    }
}

// Counts upward zero crossings of the left channel.
int rising_crossings(const std::vector<float>& stereo) {
    int n = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0 && stereo[i] >= 0) ++n;
    return n;
}

TEST(Voices, PhasesStayExactOverLongNotes) {
    auto e = fresh_engine();
    e->channels[0].wave = WAVE_SAW;
    e->channels[0].sustain = 1.0f;
    e->channels[0].lfo_rate = 5;
    e->channels[0].lfo_depth = 0.001f;
    const int v = synth_alloc_voice(*e, 0);
    start_note(*e, v, 0, 440.0f);
    // Three simulated minutes.
    for (int block = 0; block < 3 * 60 * 100; ++block) render(*e, 441);
    const SynthVoice& voice = e->voices[v];
    for (float p : {voice.phase, voice.lfo_phase}) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LT(p, 1.0f);
    }
    EXPECT_EQ(rising_crossings(render(*e, 44100)), 440);  // still at its pitch
}

// A width spreads sound between the sides, never adds to it: the unison copies and the
// reverb's return at any width are at most as loud as at width 1 (or -1, the sides
// swapped), and a width beyond those sounds as they do.
TEST(Voices, WidthsAreNeverGains) {
    const struct {
        const char* what;
        void (*set)(SynthEngine&, float);
    } spreads[] = {
        {"unison", [](SynthEngine& e, float w) { e.channels[0].unison_width = w; }},
        {"reverb", [](SynthEngine& e, float w) { e.reverb.width = w; }},
    };
    for (const auto& k : spreads) {
        // The output at a width: 16 detuned copies of a saw, all sent to the reverb.
        auto heard = [&k](float width) {
            auto e = fresh_engine();
            SynthChannel& ch = e->channels[0];
            ch.wave = WAVE_SAW;
            ch.unison_voices = 16;
            ch.unison_detune = 1;
            ch.reverb_send = 1;
            e->reverb.mix = 1;
            k.set(*e, width);
            start_note(*e, synth_alloc_voice(*e, 0), 0, midi_to_hz(57));
            return render(*e, 22050);
        };
        const std::vector<float> at_one = heard(1), at_minus_one = heard(-1);
        float loudest = 0;
        for (const float x : at_one) loudest = std::max(loudest, std::fabs(x));
        for (const float width : {-100.0f, -2.0f, -0.5f, 0.0f, 0.5f, 2.0f, 100.0f}) {
            SCOPED_TRACE(std::string(k.what) + " width " + std::to_string(width));
            const std::vector<float> out = heard(width);
            float peak = 0;
            for (const float x : out) peak = std::max(peak, std::fabs(x));
            EXPECT_LE(peak, loudest * (1 + 1e-5f));
            if (std::fabs(width) > 1) {
                EXPECT_EQ(out, width > 0 ? at_one : at_minus_one);
            }
        }
    }
}

TEST(Voices, OutputThatIsNotFiniteFreesTheVoice) {
    auto e = fresh_engine();
    e->channels[0].gain = 3e38f;
    e->channels[0].pan = 0.0f;
    sustained_frame(*e, 0, 0.25f);
    EXPECT_EQ(e->voices[0].env_state, ENV_OFF);
}

TEST(Mix, NormalisationSendsAndEffects) {
    auto e = fresh_engine();
    e->channels[0].wave = WAVE_SQUARE;
    for (int i = 0; i < 2; ++i) {
        start_note(*e, synth_alloc_voice(*e, 0), 0, 0.0f);
        e->voices[i].env_state = ENV_SUSTAIN;
        e->voices[i].env_level = 1.0f;
        e->voices[i].phase = 0.25f;
    }
    e->reverb.mix = 0;
    EXPECT_NEAR(render(*e, 1)[0], 2 * 0.70710677f, 1e-6);  // two equal voices, each by 0.7071

    // One voice alone is not scaled; with drive 1 full scale becomes tanh(2).
    e->voices[1].env_state = ENV_OFF;
    EXPECT_EQ(render(*e, 1)[0], 1.0f);
    e->drive = 1;
    EXPECT_FLOAT_EQ(render(*e, 1)[0], std::tanh(2.0f));
    e->drive = 0;

    // Compressor: below the threshold only the make-up; above, the limit.
    e->comp_on = true;
    e->channels[0].gain = 0.1f;
    EXPECT_FLOAT_EQ(render(*e, 1)[0], 0.1f * 1.2f);
    e->channels[0].gain = 50.0f;
    for (int i = 0; i < 200; ++i) {
        const std::vector<float> out = render(*e, 1);
        ASSERT_LE(std::fabs(out[0]), 1.0f);
    }
    e->comp_on = false;
    EXPECT_EQ(render(*e, 1)[0], 50.0f);  // without it, nothing is limited
}

TEST(Mix, ReverbReturnIsPointTwoOfTheMix) {
    auto e = fresh_engine();
    e->reverb.comb_l[0].line[0] = 1.0f;  // a comb output of 1 on the first frame
    e->channels[0].reverb_send = 1;
    e->reverb.width = 0.5f;
    const std::vector<float> out = render(*e, 1);
    // Left comb 1 gives 1: l = 0.25, through the empty allpasses -0.125 then 0.0625;
    // right 0. Width 0.5 weighs 0.75 and 0.25; the return is mix 0.3 x 0.2.
    EXPECT_FLOAT_EQ(out[0], 0.75f * 0.0625f * 0.3f * 0.2f);
    EXPECT_FLOAT_EQ(out[1], 0.25f * 0.0625f * 0.3f * 0.2f);
}

TEST(Mix, DelayReadsItsTimeBackAndStaysInsideItsLine) {
    auto e = fresh_engine();
    e->delay_on = true;
    e->delay_mix = 1;
    e->delay_feedback = 0;
    e->delay_time = 0.25f;
    e->delay_line[0] = 0.5f;  // written the frame before; heard 11025 frames after it
    e->delay_write = 2;
    const std::vector<float> out = render(*e, 11026);
    for (size_t f = 0; f < 11026; ++f) ASSERT_EQ(out[2 * f], f == 11024 ? 0.5f : 0.0f) << f;

    // Times of 0, beyond 2 s, negative and not a number all read inside the line.
    for (float t : {0.0f, 5.0f, -1.0f, -1e30f, NAN}) {
        e->delay_time = t;
        render(*e, 3);
    }
    // A time of a frame or less, 0 and negative ones too, is the shortest echo: the
    // value written one frame earlier, not one of the whole line.
    for (float t : {0.0f, -0.5f, 1e-5f}) {
        e->delay_time = t;
        e->delay_write = 2;
        e->delay_line[0] = 0.75f;
        e->delay_line[2] = 0.0f;
        EXPECT_EQ(render(*e, 1)[0], 0.75f) << t;
    }
}

TEST(Mix, EffectStateNeverKeepsANumberThatIsNotFinite) {
    auto e = fresh_engine();
    e->channels[0].reverb_send = std::numeric_limits<float>::infinity();
    e->channels[0].delay_send = std::numeric_limits<float>::infinity();
    e->delay_on = true;
    e->comp_on = true;
    e->channels[0].wave = WAVE_SQUARE;
    start_note(*e, synth_alloc_voice(*e, 0), 0, 440.0f);
    for (int i = 0; i < 50; ++i) {
        for (float x : render(*e, 64)) ASSERT_TRUE(std::isfinite(x));
    }
    EXPECT_TRUE(std::isfinite(e->comp_env));
    for (const CombFilter& c : e->reverb.comb_l)
        for (float x : c.line) ASSERT_TRUE(std::isfinite(x));
    for (float x : e->delay_line) ASSERT_TRUE(std::isfinite(x));
    // Back to normal sends, the engine sounds again.
    e->channels[0].reverb_send = 0;
    e->channels[0].delay_send = 0;
    start_note(*e, synth_alloc_voice(*e, 0), 0, 440.0f);
    float peak = 0;
    for (float x : render(*e, 2000)) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.1f);
}

// Every effect with a state stays where it is stable, whatever value it is given: a
// held A4 sent to the echo and the reverb (in time with the echo's 0.3 s, the worst
// case for it) stays finite and within 4 for 2 seconds.
TEST(Mix, EffectsStayStableAtAnyValue) {
    const struct {
        const char* what;
        void (*set)(SynthEngine&, float);
        std::initializer_list<float> values;
    } cases[] = {
        {"filter cutoff", [](SynthEngine& e, float v) { e.channels[0].cutoff = v; }, {-1e30f, -1000, -1}},
        {"crusher bits", [](SynthEngine& e, float v) { e.channels[0].crush_bits = v; }, {-100, -1, 0}},
        {"ducking itself", [](SynthEngine& e, float v) {
             e.channels[0].sidechain_source = 0;
             e.channels[0].sidechain_amount = v;
         }, {3, -10, 1e30f}},
        {"echo feedback", [](SynthEngine& e, float v) { e.delay_feedback = v; }, {1, 1.5f, -1.5f, 1e30f}},
        {"echo time", [](SynthEngine& e, float v) { e.delay_time = v; }, {0, -1}},
        {"reverb damping", [](SynthEngine& e, float v) { e.reverb.damping = v; }, {1.1f, -0.1f, -1e30f}},
        {"reverb room", [](SynthEngine& e, float v) { e.reverb.room = v; }, {-1.2f, -1e30f}},
        {"compressor times", [](SynthEngine& e, float v) {
             e.comp_on = true;
             e.comp_attack_ms = e.comp_release_ms = v;
         }, {-10, 0}},
    };
    for (const auto& k : cases)
        for (const float v : k.values) {
            SCOPED_TRACE(std::string(k.what) + " " + std::to_string(v));
            auto e = fresh_engine();
            e->channels[0].reverb_send = 1;
            e->channels[0].delay_send = 1;
            e->delay_on = true;
            k.set(*e, v);
            start_note(*e, synth_alloc_voice(*e, 0), 0, 440.0f);
            float peak = 0;
            for (int block = 0; block < 2 * 100; ++block)
                for (const float x : render(*e, 441)) {
                    ASSERT_TRUE(std::isfinite(x));
                    peak = std::max(peak, std::fabs(x));
                }
            EXPECT_LE(peak, 4.0f);
        }
}

// After a reset nothing of the sound before colours the next: the same settings and
// notes sound exactly as on a fresh engine, after a loud mix through every effect. (The
// compressor's level follower kept the loud mix's level: a note under a slow release
// sounded 21 dB quieter for seconds.)
TEST(Mix, AResetLeavesNothingThatColoursTheNextSound) {
    auto play = [](SynthEngine& e, float gain) {
        e.bpm = 480;
        e.comp_on = true;
        e.comp_threshold = 0.2f;
        e.comp_ratio = 8;
        e.comp_attack_ms = 5;
        e.comp_release_ms = 1000;
        e.comp_makeup = 1;
        e.delay_on = true;
        e.reverb.mix = 0.3f;
        e.drive = 0.5f;
        for (int c = 0; c < 3; ++c) {
            SynthChannel& ch = e.channels[c];
            ch.gain = gain;
            ch.reverb_send = 0.5f;
            ch.delay_send = 0.5f;
            ch.sidechain_source = c == 0 ? -1 : 0;  // channels 1 and 2 duck under channel 0
            ch.sidechain_amount = 0.8f;
            start_note(e, synth_alloc_voice(e, c), c, midi_to_hz(57 + 4 * c));
        }
        std::vector<PatternEvent> events;
        parse_pattern("c5 e5 [g5 c6]", events, 0.0, 1.0);
        load_pattern_track(e, 3, events);
        std::vector<float> out;
        for (int block = 0; block < 40; ++block) {
            const std::vector<float> b = render(e, 1024);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    };
    auto fresh = fresh_engine(), used = fresh_engine();
    play(*used, 8.0f);
    synth_engine_reset(*used);
    EXPECT_EQ(play(*used, 1.0f), play(*fresh, 1.0f));
}

TEST(Mix, SampleSlotsPlayOnceOrLoopWithoutAGap) {
    auto e = fresh_engine();
    e->samples[1].data = {0.25f, -0.25f, 0.5f, -0.5f};
    e->slots[0] = SampleSlot{1, 0, true, false};
    e->slots[1] = SampleSlot{1, 0, true, true};
    const std::vector<float> out = render(*e, 4);
    const float g = 1.0f / std::sqrt(2.0f);
    const float expected_left[] = {0.5f * g, 1.0f * g, 0.25f, 0.5f};
    for (int f = 0; f < 4; ++f) EXPECT_FLOAT_EQ(out[2 * f], expected_left[f]) << f;
    EXPECT_FALSE(e->slots[0].active);
    EXPECT_TRUE(e->slots[1].active);
}

}  // namespace
}  // namespace zvb
