// The game's sound calls, watched without a runtime context: the channel set-up in
// its order with its argument kinds, the music pattern, and the effects, which make
// no call while the sound effects are off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "procs.h"
#include "state.h"

namespace {

// One watched call, its arguments written out: integers as i:N, numbers as n:X,
// strings as s:TEXT.
std::vector<std::string> seen;

void watch(const char* name, const CallArg* args, int32_t count) {
    std::string line = name;
    for (int32_t i = 0; i < count; ++i) {
        char buf[64];
        if (args[i].kind == 0)
            std::snprintf(buf, sizeof buf, " i:%lld", static_cast<long long>(args[i].slot));
        else if (args[i].kind == 1)
            std::snprintf(buf, sizeof buf, " n:%g", bits_num(args[i].slot));
        line += args[i].kind == 2 ? std::string(" s:") + bits_str(args[i].slot) : std::string(buf);
    }
    seen.push_back(line);
}

class GameSound : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ctx = ctx;
        ctx = nullptr;
        create_game_state();
        seen.clear();
        set_call_observer(watch);
    }
    void TearDown() override {
        set_call_observer(nullptr);
        ctx = saved_ctx;
    }
    NativeContext* saved_ctx = nullptr;
};

TEST_F(GameSound, ChannelSetUpInOrder) {
    setup_sound();
    const std::vector<std::string> want = {
        "SOUND.INIT",
        "SOUND.BPM i:125",
        "SOUND.VOICE i:0 s:SQUARE n:0.01 n:0.15 n:0.3 n:0.25",
        "SOUND.FILTER i:0 i:2000",
        "SOUND.GAIN i:0 n:0.55",
        "SOUND.VOICE i:1 s:SAW n:0.005 n:0.08 n:0.5 n:0.08",
        "SOUND.FILTER i:1 i:500",
        "SOUND.GAIN i:1 n:0.6",
        "SOUND.REVERB n:0.7 n:0.3 n:0.8 n:0.25",
        "SOUND.REVERBSEND i:0 n:0.4",
        "SOUND.VOICE i:3 s:TRIANGLE n:0.004 n:0.1 n:0 n:0.08",
        "SOUND.GAIN i:3 n:0.5",
        "SOUND.VOICE i:4 s:SQUARE n:0.004 n:0.09 n:0 n:0.07",
        "SOUND.GAIN i:4 n:0.45",
        "SOUND.VOICE i:5 s:SAW n:0.02 n:0.28 n:0 n:0.3",
        "SOUND.GAIN i:5 n:0.5",
    };
    EXPECT_EQ(seen, want);
}

TEST_F(GameSound, MusicPatternLoops) {
    start_music();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0],
              "SOUND.NOTE s:< [c5 e5 g5 e5] [a4 c5 e5 c5] [f4 a4 c5 [d5 c5]] [g4 b4 d5 ~] [e5 g5 [a5 g5] e5] "
              "[d5 f5 [e5 d5] c5] [c5 [b4 c5] d5 e5] [c5 ~ ~ ~] , [[c2 c3]*4] [[a1 a2]*4] [[f1 f2]*4] "
              "[[g1 g2]*4] [[c2 c3]*4] [[d2 d3]*2 [f1 f2]*2] [[g1 g2]*2 [g1 b1]*2] [[c2 c3]*4] > i:1");
}

TEST_F(GameSound, EffectsSoundOnlyWhileSwitchedOn) {
    struct Case {
        void (*effect)();
        const char* call;
    } cases[] = {{sfx_lock, "SOUND.PLAY i:3 s:c3"},
                 {sfx_chime, "SOUND.PLAY i:4 s:g4"},
                 {sfx_rumble, "SOUND.PLAY i:5 s:c2"},
                 {sfx_game_over, "SOUND.PLAY i:5 s:c1"}};
    for (const Case& c : cases) {
        sound_on = 1;
        seen.clear();
        c.effect();
        EXPECT_EQ(seen, std::vector<std::string>{c.call});
        sound_on = 0;
        seen.clear();
        c.effect();
        EXPECT_TRUE(seen.empty()) << c.call;
    }
}

}  // namespace
