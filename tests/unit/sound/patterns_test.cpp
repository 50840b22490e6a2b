// The pattern notation, pattern programs with the game's music, and the sequencer's
// timing, wraps and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "sound/synth_engine.h"
#include "unit/cpu_time.h"
#include "unit/sound/heard.h"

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
    // A chord's pieces are steps of their own; a chance applies to all of what it
    // follows; a count applies to the whole step, a chance or chord after it included.
    expect_events("c4?0.5,e4", {{0, 0.8, "c4", 0.5f}, {0, 0.8, "e4", 1}});
    expect_events("c4,e4?0.5", {{0, 0.8, "c4", 1}, {0, 0.8, "e4", 0.5f}});
    expect_events("[c4 e4]?0.5", {{0, 0.4, "c4", 0.5f}, {0.5, 0.4, "e4", 0.5f}});
    expect_events("[c4?0.5 e4]?0.5", {{0, 0.4, "c4", 0.25f}, {0.5, 0.4, "e4", 0.5f}});
    expect_events("[c4 e4],g4", {{0, 0.4, "c4", 1}, {0.5, 0.4, "e4", 1}, {0, 0.8, "g4", 1}});
    expect_events("c4*2?0.5", {{0, 0.4, "c4", 0.5f}, {0.5, 0.4, "c4", 0.5f}});
    expect_events("c4*2,e4", {{0, 0.4, "c4", 1}, {0, 0.4, "e4", 1}, {0.5, 0.4, "c4", 1}, {0.5, 0.4, "e4", 1}});
    expect_events("c4*2*2", {{0, 0.2, "c4", 1}, {0.25, 0.2, "c4", 1}, {0.5, 0.2, "c4", 1}, {0.75, 0.2, "c4", 1}});
    expect_events("c4*2x", {{0, 0.4, "c4", 1}, {0.5, 0.4, "c4", 1}});  // other text after a count is ignored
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

// What a load makes and the work it takes are bounded: all of the loads below take well
// under a second of CPU, where the unbounded rests alone would take minutes.
TEST(PatternGrammar, LoadsAreBounded) {
    const test::CpuTimer cpu;
    EXPECT_EQ(parse("c4*999999999").size(), static_cast<size_t>(kMaxRepeat));
    EXPECT_EQ(parse("[[[c4*999]*999]*999]").size(), kMaxPatternEvents);
    const std::string deep = std::string(100000, '[') + "c4" + std::string(100000, ']');
    EXPECT_TRUE(parse(deep.c_str()).empty());  // deeper than the limit: silent, no overflow
    const std::string nested = std::string(kMaxGroupDepth, '[') + "c4" + std::string(kMaxGroupDepth, ']');
    EXPECT_EQ(parse(nested.c_str()).size(), 1u);
    // The work of a load is bounded too, not only the notes it makes: repeated rests and
    // empty groups make none, however many times over (four billion rests here).
    for (const char* text : {"[[[[~]*256]*256]*256]*256", "[[[[[~]*256]*256]*256]*256]*256", "[[[[]*256]*256]*256]*256",
                             "[[[[ ]*256]*256]*256]*256,[[[[.]*256]*256]*256]*256"}) {
        EXPECT_TRUE(parse(text).empty()) << text;
        auto e = std::make_unique<SynthEngine>();
        parse_pattern_program(*e, text, 0, true);
    }
    EXPECT_EQ(parse("c4*256*256").size(), kMaxPatternEvents);  // counts multiply
    std::string stars = "c4";
    for (int i = 0; i < 100000; ++i) stars += "*2";
    parse(stars.c_str());
    EXPECT_LT(cpu.seconds(), 10.0);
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

    // A reload releases the track's last note while that voice still plays it, and
    // leaves alone a voice that SOUND.PLAY has taken since, on this channel or another.
    const struct {
        int32_t channel;
        bool timed;
        int32_t after;
    } reloads[] = {{0, true, ENV_RELEASE}, {5, false, ENV_SUSTAIN}, {0, false, ENV_SUSTAIN}, {5, true, ENV_SUSTAIN}};
    for (const auto& r : reloads) {
        e->tracks[0].last_voice = 3;
        e->voices[3].channel = r.channel;
        e->voices[3].timed = r.timed;
        e->voices[3].env_state = ENV_SUSTAIN;
        parse_pattern_program(*e, "", 0, false);
        EXPECT_EQ(e->voices[3].env_state, r.after) << r.channel << " " << r.timed;
    }
    EXPECT_TRUE(e->tracks[0].events.empty());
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
    float hz[4] = {};
    for (int b = 0; b < 50; ++b) {
        sequencer_step(*e, block);
        if (e->triggers != last) {
            hz[fired_at.size()] = e->voices[e->tracks[0].last_voice].freq;
            fired_at.push_back(b);
            last = e->triggers;
        }
    }
    // The unreadable note is skipped; block 44 wraps and begins the second pass.
    ASSERT_EQ(fired_at, (std::vector<int>{0, 11, 22, 44}));
    EXPECT_FLOAT_EQ(hz[0], midi_to_hz(72));
    EXPECT_FLOAT_EQ(hz[1], scale_degree_to_hz(*e, 0, 2));             // a number is a degree
    EXPECT_FLOAT_EQ(hz[2], scale_degree_to_hz(*e, 0, 440));          // even 440
    EXPECT_FLOAT_EQ(hz[3], midi_to_hz(72));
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

// The notes the sequencer starts in `seconds` of blocks of `block` frames, or of 200 to
// 800 frames in turn when `block` is 0 (the sequencer's part of rendering each block).
int notes_started(SynthEngine& e, double seconds, int block) {
    const int64_t total = static_cast<int64_t>(seconds * 44100);
    int64_t done = 0;
    for (int i = 0; done < total; ++i) {
        const int n = static_cast<int>(std::min<int64_t>(block ? block : 200 + (i * 337) % 601, total - done));
        sequencer_step(e, n);
        done += n;
    }
    EXPECT_EQ(e.alloc_fail, 0);
    return e.triggers;
}

// Track 0 loaded as SOUND.NOTE loads a looping program (its own clock), or as SOUND.SEQ
// loads a pattern (the shared clock).
void load_track_0(SynthEngine& e, bool program, const char* pattern) {
    if (program) {
        parse_pattern_program(e, pattern, 0, true);
        return;
    }
    std::vector<PatternEvent> events;
    parse_pattern(pattern, events, 0.0, 1.0);
    load_pattern_track(e, 0, events);
}

TEST(Sequencer, EveryStepOfEveryPassSounds) {
    build_note_table();
    // The first step of a pass falls in the block that wraps, after it fired in an
    // ordinary block of the pass before.
    const struct {
        const char* what;
        bool program;  // SOUND.NOTE's own clock, looping; else SOUND.SEQ's shared clock
        const char* pattern;
        float bpm;
        double seconds;
        int notes;
    } cases[] = {
        {"own clock, 4 passes and a downbeat", true, "a4 c5", 480, 4.25, 9},
        {"shared clock, 2 passes and a downbeat", false, "a4 c5", 120, 4.5, 5},
        {"shared clock, 40 passes", false, "a4*64", 120, 79.99, 2560},
        {"own clock of groups, 4 passes and a downbeat", true, "[a4 c5] [e5 a4*2]", 240, 8.01, 21},
    };
    for (const auto& k : cases) {
        for (const int block : {0, 1, 64, 200, 441, 512, 800, 1024, 4096}) {
            SCOPED_TRACE(std::string(k.what) + ", blocks of " + std::to_string(block));
            auto e = std::make_unique<SynthEngine>();
            synth_engine_size_lines(*e);
            e->bpm = k.bpm;
            load_track_0(*e, k.program, k.pattern);
            EXPECT_EQ(notes_started(*e, k.seconds, block), k.notes);
        }
    }
}

// A block longer than a pass (a long SOUND.RENDER, a fast tempo) fires the head of the
// pass it ends in only as far as the clock has come: the rest sounds in its place.
TEST(Sequencer, ABlockLongerThanAPassLeavesTheNextWhole) {
    build_note_table();
    for (const bool program : {true, false}) {
        SCOPED_TRACE(program ? "own clock" : "shared clock");
        auto e = std::make_unique<SynthEngine>();
        synth_engine_size_lines(*e);
        e->bpm = 480;  // half a second a cycle
        load_track_0(*e, program, "a4 c5 e5");  // 3 cycles in a program
        sequencer_step(*e, program ? 6 * 22050 + 4410 : 2 * 22050 + 4410);  // 0.2 cycle into a pass
        for (SynthVoice& v : e->voices) v.env_state = ENV_OFF;
        e->triggers = 0;
        // The rest of that pass, two whole passes and the head of the next.
        EXPECT_EQ(notes_started(*e, program ? 4.5 : 1.5, 512), 9);
    }
}

// SOUND.SEQ on a track that SOUND.NOTE played (and ended, or left looping) plays
// every cycle on the shared clock, as on a fresh track.
TEST(Sequencer, SeqAfterNoteFollowsTheSharedClock) {
    build_note_table();
    for (const bool looped : {false, true}) {
        SCOPED_TRACE(looped ? "after a looping program" : "after a program that ended");
        auto e = std::make_unique<SynthEngine>();
        synth_engine_size_lines(*e);
        e->bpm = 480;  // half a second a cycle
        parse_pattern_program(*e, "a4", 0, looped);
        notes_started(*e, 1.3, 512);
        e->triggers = 0;
        std::vector<PatternEvent> events;
        parse_pattern("c5 e5", events, 0.0, 1.0);
        load_pattern_track(*e, 0, events);
        EXPECT_FALSE(e->tracks[0].linear);
        // 2 s from a point within a cycle: 4 cycles of 2 notes.
        EXPECT_EQ(notes_started(*e, 2.0, 512), 8);
        e->triggers = 0;
        EXPECT_EQ(notes_started(*e, 4.0, 441), 16);  // 8 cycles
    }
}

// An engine at 480 BPM (a cycle is 22050 frames) whose channel 0 plays a sine: a pluck
// that ends by itself after 486 frames (at 0.3, so five at once stay below 1), or a
// note held at full level that ends 44 frames after its release.
std::unique_ptr<SynthEngine> engine_at_480(bool pluck) {
    build_note_table();
    auto e = std::make_unique<SynthEngine>();
    synth_engine_size_lines(*e);
    e->bpm = 480;
    SynthChannel& ch = e->channels[0];
    ch.attack = 0.001f;
    ch.decay = pluck ? 0.01f : 0.001f;
    ch.sustain = pluck ? 0.0f : 1.0f;
    ch.release = 0.001f;
    ch.gain = pluck ? 0.3f : 1.0f;
    return e;
}

// The left channel of the next `frames` frames, rendered in blocks of `block`.
std::vector<float> render_left(SynthEngine& e, int frames, int block) {
    std::vector<float> left, buf;
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        buf.assign(2 * static_cast<size_t>(n), 0.0f);
        synth_render(e, buf.data(), n);
        for (int i = 0; i < n; ++i) left.push_back(buf[2 * i]);
    }
    return left;
}

// c5*24 at 480 BPM: notes of 735 frames, 919 apart, in blocks from far shorter than a
// note to five times longer. Each note sounds from the start of the block it falls in
// (the notes of one block together); none is lost, however short against the block.
TEST(Sequencer, EveryNoteIsHeardWhateverTheBlock) {
    auto one = engine_at_480(true);
    start_note(*one, synth_alloc_voice(*one, 0), 0, midi_to_hz(72));
    std::vector<float> pluck = render_left(*one, 200, 200);
    float peak = 0;
    for (const float x : pluck) peak = std::max(peak, std::fabs(x));
    for (const int block : {37, 128, 512, 1024, 2048, 4093, 4096}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        auto e = engine_at_480(true);
        parse_pattern_program(*e, "c5*24 c5*24", 0, false);  // two cycles, played once
        EXPECT_EQ(test::plucks_heard(render_left(*e, 3 * 22050, block), peak), 48);
    }
}

// A note sounds through the block it starts in and is released at the start of the
// first later block it would end in: in blocks of one size it sounds at least its
// length and less than its length plus a block. Seen against the same note held: the
// first frame that differs is where its release begins.
TEST(Sequencer, NotesEndWithinABlockOfTheirLength) {
    for (const int slots : {192, 24, 6, 2}) {
        std::string pattern = "c5";
        for (int i = 1; i < slots; ++i) pattern += " ~";
        const double length = 0.8 * 22050 / slots;  // in frames: 91.9 to 8820
        for (const int block : {128, 512, 1024, 4096}) {
            SCOPED_TRACE(std::to_string(length) + " frames in blocks of " + std::to_string(block));
            auto timed = engine_at_480(false), held = engine_at_480(false);
            load_track_0(*timed, false, pattern.c_str());
            start_note(*held, synth_alloc_voice(*held, 0), 0, midi_to_hz(72));
            const std::vector<float> a = render_left(*timed, 16384, block), b = render_left(*held, 16384, block);
            size_t release = 0;
            while (release < a.size() && a[release] == b[release]) ++release;
            EXPECT_GE(static_cast<double>(release), length);
            EXPECT_LT(static_cast<double>(release), length + block);
        }
    }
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
