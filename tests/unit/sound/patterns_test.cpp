// The pattern notation, pattern programs with the game's music, and the sequencer's
// timing, wraps and limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "sound/synth_engine.h"

namespace zvb {
namespace {

struct Ev {
    double start, duration;
    const char* note;
    float probability;
};

std::vector<PatternEvent> parse(const char* text) {
    std::vector<PatternEvent> out;
    parse_pattern(text, out, 0.0, 1.0);
    return out;
}

void expect_events(const char* text, std::initializer_list<Ev> expected) {
    const std::vector<PatternEvent> got = parse(text);
    ASSERT_EQ(got.size(), expected.size()) << text;
    size_t i = 0;
    for (const Ev& ev : expected) {
        EXPECT_DOUBLE_EQ(got[i].start, ev.start) << text << " #" << i;
        // The gate is the float 0.8 widened: 0.800000011920929 of the slot.
        EXPECT_NEAR(got[i].duration, ev.duration / 0.8 * 0.800000011920929, 1e-12) << text << " #" << i;
        EXPECT_EQ(got[i].note, ev.note) << text << " #" << i;
        EXPECT_EQ(got[i].probability, ev.probability) << text << " #" << i;
        ++i;
    }
}

TEST(PatternGrammar, Forms) {
    expect_events("c5 ~ ~ ~", {{0, 0.2, "c5", 1}});
    expect_events("f4 a4 c5 [d5 c5]", {{0, 0.2, "f4", 1},
                                       {0.25, 0.2, "a4", 1},
                                       {0.5, 0.2, "c5", 1},
                                       {0.75, 0.1, "d5", 1},
                                       {0.875, 0.1, "c5", 1}});
    expect_events("c4*4", {{0, 0.2, "c4", 1}, {0.25, 0.2, "c4", 1}, {0.5, 0.2, "c4", 1}, {0.75, 0.2, "c4", 1}});
    expect_events("c4*0", {{0, 0.8, "c4", 1}});
    expect_events("c4*x", {{0, 0.8, "c4", 1}});
    expect_events("c4*", {{0, 0.8, "c4*", 1}});
    expect_events("~*2", {{0, 0.4, "~", 1}, {0.5, 0.4, "~", 1}});
    expect_events("c4?0.25", {{0, 0.8, "c4", 0.25f}});
    expect_events("c4?", {{0, 0.8, "c4", 0.5f}});
    expect_events("c4,e4,g4", {{0, 0.8, "c4", 1}, {0, 0.8, "e4", 1}, {0, 0.8, "g4", 1}});
    expect_events("c4,,e4", {{0, 0.8, "c4", 1}, {0, 0.8, "", 1}, {0, 0.8, "e4", 1}});
    expect_events("c4,e4,", {{0, 0.8, "c4", 1}, {0, 0.8, "e4", 1}});
    expect_events("c4?0.5,e4", {{0, 0.8, "c4", 0.5f}});
    expect_events("  . ~  ", {});
    expect_events("", {});
    const std::vector<PatternEvent> eighths = parse("[[c2 c3]*4]");
    ASSERT_EQ(eighths.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(eighths[i].start, i * 0.125);
        EXPECT_NEAR(eighths[i].duration, 0.125 * 0.800000011920929, 1e-12);
        EXPECT_EQ(eighths[i].note, i % 2 ? "c3" : "c2");
    }
}

TEST(PatternGrammar, LoadsAreBounded) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    EXPECT_EQ(parse("c4*999999999").size(), static_cast<size_t>(kMaxRepeat));
    EXPECT_EQ(parse("[[[c4*999]*999]*999]").size(), kMaxPatternEvents);
    const std::string deep = std::string(100000, '[') + "c4" + std::string(100000, ']');
    EXPECT_TRUE(parse(deep.c_str()).empty());  // deeper than the limit: silent, no overflow
    const std::string nested = std::string(kMaxGroupDepth, '[') + "c4" + std::string(kMaxGroupDepth, ']');
    EXPECT_EQ(parse(nested.c_str()).size(), 1u);
    EXPECT_LT(clock::now() - t0, std::chrono::seconds(5));
}

TEST(PatternProgram, TracksLengthsAndLoading) {
    build_note_table();
    auto e = std::make_unique<SynthEngine>();
    parse_pattern_program(*e, "<[c4 e4] [g4 b4]>", 0, true);
    const SynthTrack& t0 = e->tracks[0];
    EXPECT_TRUE(t0.linear);
    EXPECT_TRUE(t0.loop);
    EXPECT_EQ(t0.length, 2.0);
    ASSERT_EQ(t0.events.size(), 4u);
    const double starts[] = {0, 0.5, 1.0, 1.5};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(t0.events[i].start, starts[i]);
        EXPECT_NEAR(t0.events[i].duration, 0.5 * 0.800000011920929, 1e-12);
    }

    parse_pattern_program(*e, "a4, b4", 0, false);
    EXPECT_EQ(e->tracks[1].events.size(), 1u);
    parse_pattern_program(*e, "c4", 0, false);
    EXPECT_EQ(e->tracks[1].events.size(), 1u);  // tracks past the parts keep playing
    parse_pattern_program(*e, "a1,a2,a3,a4,a5,a6,a7,a8,a9", 0, false);
    EXPECT_EQ(e->tracks[7].events[0].note, "a8");  // the ninth part is dropped

    e->tracks[0].last_voice = 3;
    e->voices[3].env_state = ENV_SUSTAIN;
    parse_pattern_program(*e, "", 0, false);
    EXPECT_TRUE(e->tracks[0].events.empty());
    EXPECT_EQ(e->voices[3].env_state, ENV_RELEASE);
    EXPECT_EQ(e->tracks[0].length, 1.0);
}

TEST(PatternProgram, TheGamesMusic) {
    build_note_table();
    auto e = std::make_unique<SynthEngine>();
    const std::string music =
        "< [c5 e5 g5 e5] [a4 c5 e5 c5] [f4 a4 c5 [d5 c5]] [g4 b4 d5 ~] [e5 g5 [a5 g5] e5] [d5 f5 [e5 d5] c5] "
        "[c5 [b4 c5] d5 e5] [c5 ~ ~ ~] , [[c2 c3]*4] [[a1 a2]*4] [[f1 f2]*4] [[g1 g2]*4] [[c2 c3]*4] "
        "[[d2 d3]*2 [f1 f2]*2] [[g1 g2]*2 [g1 b1]*2] [[c2 c3]*4] >";
    parse_pattern_program(*e, music, 0, true);
    const SynthTrack& melody = e->tracks[0];
    const SynthTrack& bass = e->tracks[1];
    EXPECT_EQ(melody.length, 8.0);
    EXPECT_EQ(bass.length, 8.0);
    EXPECT_EQ(melody.events.size(), 32u);
    EXPECT_EQ(bass.events.size(), 64u);
    EXPECT_TRUE(melody.loop && bass.loop);
    EXPECT_DOUBLE_EQ(melody.events[11].start, 2.75);  // d5 of the third group's [d5 c5]
    EXPECT_EQ(melody.events[11].note, "d5");
    EXPECT_DOUBLE_EQ(melody.events[12].start, 2.875);
    EXPECT_NEAR(melody.events[12].duration, 0.125 * 0.800000011920929, 1e-12);
    EXPECT_EQ(bass.events[63].note, "c3");
    EXPECT_DOUBLE_EQ(bass.events[63].start, 7.875);
    EXPECT_TRUE(e->tracks[2].events.empty());
    // At 125 BPM the 8 cycles last 15.36 s: all 96 notes sound once per pass.
    e->bpm = 125;
    synth_engine_size_lines(*e);
    std::vector<float> block(2 * 512);
    const int blocks = static_cast<int>(std::ceil(15.36 * 44100 / 512));
    for (int i = 0; i < blocks; ++i) synth_render(*e, block.data(), 512);
    EXPECT_EQ(e->triggers + e->alloc_fail, 96);
}

// The voice a track started last, its frequency and how long ago (in blocks).
TEST(Sequencer, TimingOfTheSharedClock) {
    build_note_table();
    auto e = std::make_unique<SynthEngine>();
    parse_pattern("c5 2 440 xyz", e->tracks[0].events, 0.0, 1.0);
    // At 120 BPM a cycle is 2 s = 88200 frames: events due at 0, 22050, 44100, 66150,
    // each heard from the start of the block it falls in.
    const int block = 2000;
    std::vector<float> buf(2 * block);
    std::vector<int> fired_at;
    int last = e->triggers;
    float hz[3] = {};
    for (int b = 0; b < 50; ++b) {
        sequencer_step(*e, block);
        if (e->triggers != last) {
            hz[fired_at.size()] = e->voices[e->tracks[0].last_voice].freq;
            fired_at.push_back(b);
            last = e->triggers;
        }
    }
    ASSERT_EQ(fired_at, (std::vector<int>{0, 11, 22}));  // the unreadable note is skipped
    EXPECT_FLOAT_EQ(hz[0], midi_to_hz(72));
    EXPECT_FLOAT_EQ(hz[1], scale_degree_to_hz(*e, 0, 2));             // a number is a degree
    EXPECT_FLOAT_EQ(hz[2], scale_degree_to_hz(*e, 0, 440));          // even 440
    // Durations end on block boundaries: 0.2 cycle = 17640 frames, within 9 blocks.
    EXPECT_EQ(e->voices[0].env_state, ENV_RELEASE);
    EXPECT_FALSE(e->voices[0].timed);
    EXPECT_NEAR(e->cycle_pos, 50.0 * block / 88200.0 - 1.0, 1e-6);
}

TEST(Sequencer, BoundaryEventsFireOncePerPass) {
    build_note_table();
    auto e = std::make_unique<SynthEngine>();
    parse_pattern("a4 a4", e->tracks[0].events, 0.0, 1.0);  // at 0 and 0.5
    // Blocks of exactly a quarter cycle land on the boundaries.
    e->bpm = 120;
    const int quarter = 22050;
    for (int b = 0; b < 8; ++b) sequencer_step(*e, quarter);
    EXPECT_EQ(e->triggers, 4);  // two passes, each event once
    // An event exactly where a wrapping block ends is due in the next block only.
    auto h = std::make_unique<SynthEngine>();
    const int frames = 4410;
    const double adv = frames * 120.0 * kCyclesPerFrameAndBpm;
    h->cycle_pos = 0.97;
    parse_pattern("a4", h->tracks[0].events, (0.97 + adv) - 1.0, 1.0);
    sequencer_step(*h, frames);
    EXPECT_EQ(h->triggers, 0);
    sequencer_step(*h, frames);
    EXPECT_EQ(h->triggers, 1);
    // An own-clock track that loops: same rule at its length.
    auto f = std::make_unique<SynthEngine>();
    parse_pattern_program(*f, "a4 a4", 0, true);  // length 2, events at 0 and 1
    for (int b = 0; b < 16; ++b) sequencer_step(*f, quarter);
    EXPECT_EQ(f->triggers, 4);
    // Without loop the track ends after its length.
    auto g = std::make_unique<SynthEngine>();
    parse_pattern_program(*g, "a4 a4", 0, false);
    for (int b = 0; b < 16; ++b) sequencer_step(*g, quarter);
    EXPECT_EQ(g->triggers, 2);
    EXPECT_TRUE(g->tracks[0].events.empty());
}

TEST(Sequencer, ClockNeverHangsAndCountsFailures) {
    build_note_table();
    auto e = std::make_unique<SynthEngine>();
    parse_pattern("a4", e->tracks[0].events, 0.0, 1.0);
    parse_pattern_program(*e, "", 1, true);
    parse_pattern_program(*e, "a4 a4", 2, true);
    for (float bpm : {3e38f, 1e30f, 120.0f, -5.0f}) {
        e->bpm = bpm;
        sequencer_step(*e, 4096);
        EXPECT_GE(e->cycle_pos, 0.0);
        EXPECT_LT(e->cycle_pos, 1.0);
        EXPECT_LT(e->tracks[2].position, 2.0);
    }
    // With every voice held, due notes count as failures.
    auto f = std::make_unique<SynthEngine>();
    for (SynthVoice& v : f->voices) {
        v.channel = 1;
        v.env_state = ENV_SUSTAIN;
    }
    parse_pattern("a4 a4", f->tracks[0].events, 0.0, 1.0);
    sequencer_step(*f, 88200);
    EXPECT_EQ(f->triggers, 0);
    EXPECT_EQ(f->alloc_fail, 2);
}

TEST(Sequencer, ProbabilityUsesTheFullRange) {
    build_note_table();
    auto e = std::make_unique<SynthEngine>();
    parse_pattern("a4?0.5", e->tracks[0].events, 0.0, 1.0);
    e->bpm = 4 * 60 * 441;  // a whole cycle per 100 frames: each block is one pass
    int sounded = 0;
    for (int pass = 0; pass < 2000; ++pass) {
        const int before = e->triggers;
        sequencer_step(*e, 100);
        sounded += e->triggers - before;
        for (SynthVoice& v : e->voices) v.env_state = ENV_OFF;
    }
    EXPECT_GT(sounded, 850);
    EXPECT_LT(sounded, 1150);
}

}  // namespace
}  // namespace zvb
