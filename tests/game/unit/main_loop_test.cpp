// The frame loop's key logic and screen states, driven with chosen key values. No
// runtime context is made: calls by name are only watched (they answer 0), so the
// tests see which builtins a frame calls and how the state moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "main_loop.h"
#include "state.h"

namespace {

struct Call {
    std::string name;
    std::vector<CallArg> args;
};
std::vector<Call> calls;

void watch(const char* name, const CallArg* args, int32_t count) {
    calls.push_back(Call{name, std::vector<CallArg>(args, args + count)});
}

std::vector<std::string> call_names() {
    std::vector<std::string> names;
    for (const Call& c : calls) names.push_back(c.name);
    return names;
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ctx = ctx;  // another suite of this executable may have made one
        ctx = nullptr;
        create_game_state();
        calls.clear();
        set_call_observer(watch);
    }
    void TearDown() override {
        set_call_observer(nullptr);
        ctx = saved_ctx;
        create_game_state();
    }
    NativeContext* saved_ctx = nullptr;

    // One frame with these keys; `now` far from the last gravity step unless given.
    void frame(const FrameKeys& keys, double now = 0.0) { frame_step(keys, now); }
};

FrameKeys none() { return FrameKeys{}; }
FrameKeys with(double FrameKeys::*key) {
    FrameKeys k{};
    k.*key = 1.0;
    return k;
}

TEST_F(FrameLoop, KeysArePolledArrowFirstThenTheRest) {
    FrameKeys k = read_frame_keys();
    EXPECT_EQ(k.left + k.right + k.up + k.down + k.space + k.ret + k.p + k.o + k.m + k.escape, 0.0);
    const std::vector<std::string> order = {"Left", "A", "Right", "D", "Up", "W", "Down", "S",
                                            "Space", "Return", "P", "O", "M", "Escape"};
    ASSERT_EQ(calls.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(calls[i].name, "GFX.KEYSTATE");
        ASSERT_EQ(calls[i].args.size(), 1u);
        EXPECT_EQ(calls[i].args[0].kind, 2);
        EXPECT_STREQ(bits_str(calls[i].args[0].slot), order[i].c_str());
    }
}

TEST_F(FrameLoop, AKeyCountsAsPressedOnlyInItsFirstFrame) {
    struct Case {
        double prev, now;
        bool pressed;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 1, false}, {1, 0, false}};
    for (const Case& c : cases) {
        prev_left = prev_escape = c.prev;
        FrameKeys k{};
        k.left = k.escape = c.now;
        PressedKeys p = pressed_keys(k);
        EXPECT_EQ(p.left, c.pressed) << c.prev << " " << c.now;
        EXPECT_EQ(p.escape, c.pressed) << c.prev << " " << c.now;
    }
}

TEST_F(FrameLoop, MSwitchesTheMusicInEveryStateAndAnUnknownStateDrawsNothing) {
    set_state("nowhere");
    frame(with(&FrameKeys::m));
    EXPECT_EQ(music_on, 0);
    ASSERT_EQ(call_names(), (std::vector<std::string>{"SOUND.GAIN", "SOUND.GAIN"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].args[0].kind, 0);
        EXPECT_EQ(calls[i].args[0].slot, static_cast<uint64_t>(i));
        EXPECT_EQ(calls[i].args[1].kind, 1);
        EXPECT_EQ(bits_num(calls[i].args[1].slot), 0.0);
    }
    EXPECT_EQ(prev_m, 1.0);
    frame(with(&FrameKeys::m));  // still held: no switch
    EXPECT_EQ(music_on, 0);
    frame(none());
    calls.clear();
    frame(with(&FrameKeys::m));
    EXPECT_EQ(music_on, 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(bits_num(calls[0].args[1].slot), 0.55);
    EXPECT_EQ(bits_num(calls[1].args[1].slot), 0.6);
    EXPECT_STREQ(state, "nowhere");
}

TEST_F(FrameLoop, TitleKeys) {
    frame(with(&FrameKeys::o));
    EXPECT_STREQ(state, "options");
    EXPECT_EQ(call_names().back(), "SCREENFLIP");

    create_game_state();
    frame(with(&FrameKeys::escape));
    EXPECT_EQ(quit, 1);
    EXPECT_STREQ(state, "title");

    create_game_state();
    calls.clear();
    frame(with(&FrameKeys::space));
    EXPECT_STREQ(state, "play");
    EXPECT_EQ(call_names().back(), "SCREENFLIP");  // the title is still drawn in that frame
}

TEST_F(FrameLoop, PauseAndResume) {
    struct Step {
        const char* from;
        FrameKeys keys;
        const char* to;
    };
    FrameKeys p_and_escape{};
    p_and_escape.p = p_and_escape.escape = 1.0;
    const Step steps[] = {
        {"play", with(&FrameKeys::p), "pause"},     {"pause", with(&FrameKeys::p), "play"},
        {"play", with(&FrameKeys::escape), "pause"}, {"pause", with(&FrameKeys::escape), "title"},
        {"pause", with(&FrameKeys::space), "play"}, {"pause", p_and_escape, "title"},
    };
    for (const Step& s : steps) {
        create_game_state();
        set_state(s.from);
        last_drop = 0.0;
        frame(s.keys, 1.0);
        EXPECT_STREQ(state, s.to) << s.from;
    }
}

TEST_F(FrameLoop, HoldingLeftMovesOneColumnPerPress) {
    set_state("play");
    piece_x = 4;
    FrameKeys left = with(&FrameKeys::left);
    frame(left);
    EXPECT_EQ(piece_x, 3);
    frame(left);
    EXPECT_EQ(piece_x, 3);
    frame(none());
    frame(left);
    EXPECT_EQ(piece_x, 2);
    frame(with(&FrameKeys::right));
    EXPECT_EQ(piece_x, 3);
}

TEST_F(FrameLoop, GravityInterval) {
    struct Case {
        int64_t level;
        bool down;
        double interval;
    } cases[] = {{1, false, 600}, {11, false, 200}, {12, false, 200}, {1, true, 45}, {12, true, 45}};
    for (const Case& c : cases) {
        create_game_state();
        set_state("play");
        level = c.level;
        FrameKeys keys{};
        keys.down = c.down ? 1.0 : 0.0;
        prev_down = keys.down;  // held, not freshly pressed
        last_drop = 1000.0;
        frame(keys, 1000.0 + c.interval - 1.0);
        EXPECT_EQ(piece_y, 0) << c.level << " " << c.down;
        frame(keys, 1000.0 + c.interval);
        EXPECT_EQ(piece_y, 1) << c.level << " " << c.down;
        EXPECT_EQ(last_drop, 1000.0 + c.interval);
    }
}

TEST_F(FrameLoop, GameOverGoesToTheTitleOrToNameEntry) {
    struct Case {
        int64_t points;
        const char* to;
    } cases[] = {{0, "title"}, {50, "enter"}};
    for (const Case& c : cases) {
        create_game_state();
        set_state("play");
        game_over = 1;
        score = c.points;
        narray_set(entry_letters, 0, num_bits(5.0));
        entry_pos = 2;
        last_drop = 0.0;
        frame(none(), 1.0);
        EXPECT_STREQ(state, c.to) << c.points;
        if (std::string(c.to) == "enter") {
            EXPECT_EQ(entry_rank, 0);
            EXPECT_EQ(entry_pos, 0);
            EXPECT_EQ(narray_max(entry_letters), 0.0);
            EXPECT_EQ(narray_len(entry_letters), 3);
        } else {
            EXPECT_LT(entry_rank, 0);
        }
    }
}

// The runtime's SCREENFLIP that takes a close calls the QUIT handler before it returns;
// the frame then ends with nothing drawn or presented after it, and the END is pending
// for the main program (which ends with exit code 0).
void close_at_flip(const char* name, const CallArg* args, int32_t count) {
    watch(name, args, count);
    if (std::string(name) == "SCREENFLIP") dispatch_event("QUIT", nullptr, nullptr, 0);
}

TEST_F(FrameLoop, AClosedWindowEndsTheGameBeforeAnythingIsDrawnAgain) {
    end_on_window_close();
    ASSERT_EQ(call_names(), std::vector<std::string>{"__EVENT_ON"});
    EXPECT_STREQ(bits_str(calls[0].args[0].slot), "QUIT");
    for (const char* s : {"title", "play", "pause"}) {
        create_game_state();
        set_state(s);
        calls.clear();
        set_call_observer(close_at_flip);
        frame(with(&FrameKeys::left), 1.0);
        set_call_observer(watch);
        const std::vector<std::string> names = call_names();
        ASSERT_FALSE(names.empty()) << s;
        EXPECT_EQ(names.back(), "SCREENFLIP") << s;
        EXPECT_EQ(std::count(names.begin(), names.end(), "SCREENFLIP"), 1) << s;
        EXPECT_TRUE(end_requested()) << s;
        EXPECT_EQ(prev_left, 0.0) << s;  // the frame ended at its SCREENFLIP
        set_pending_error("", 0);
    }
}

TEST_F(FrameLoop, PiecesAreSeededFromTheClockUnlessTheScenesRun) {
    seed_pieces(true);
    ASSERT_EQ(call_names(), std::vector<std::string>{"RND"});
    EXPECT_EQ(bits_num(calls[0].args[0].slot), -1.0);
    calls.clear();
    seed_pieces(false);
    sleep_ms(2);
    seed_pieces(false);
    ASSERT_EQ(call_names(), (std::vector<std::string>{"RANDOMSEED", "RANDOMSEED"}));
    EXPECT_EQ(calls[0].args[0].kind, ZVRT_KIND_INT64);
    EXPECT_NE(calls[0].args[0].slot, calls[1].args[0].slot);
}

}  // namespace
