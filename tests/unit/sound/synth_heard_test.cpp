// The synthesizer as a program hears it through its builtins, with the device held so
// that SOUND.RENDER alone moves the engine: patterns reloaded on used tracks, the
// music's slot after it ends, a music loop's seam, silence after SOUND.RESET, and the
// signals a program keeps once sound has started.
#include <cmath>
#include <csignal>
#include <cstdlib>

#include "unit/sound/sound_support.h"

namespace zvb::test {
namespace {

struct HeldSound : SoundMachine {
    // SOUND.INIT with the device paused: no block is rendered but the test's own.
    void SetUp() override {
        SoundMachine::SetUp();
        c("SOUND.INIT");
        ASSERT_TRUE(SDL_PauseAudioStreamDevice(synth_engine().synth_stream));
    }
    // The next `frames` frames, left and right in turn, rendered in blocks of 512.
    std::vector<float> render(int frames) {
        std::vector<float> out;
        for (int done = 0; done < frames; done += 512) {
            const Value block = c("SOUND.RENDER", {I(std::min(512, frames - done))});
            for (const Value& x : value_as_array(block)->items) out.push_back(static_cast<float>(x.d));
        }
        return out;
    }
    float peak(int frames) {
        float p = 0;
        for (const float x : render(frames)) p = std::max(p, std::fabs(x));
        return p;
    }
    int notes_started(int frames) {
        render(frames);
        const std::string stats = value_to_string(c("SOUND.STATS"));
        EXPECT_NE(stats.find(" alloc_fail=0"), std::string::npos) << stats;
        return std::stoi(stats.substr(stats.find('=') + 1));
    }
};

TEST_F(HeldSound, TracksThatSoundNoteUsed) {
    SynthEngine& e = synth_engine();
    c("SOUND.BPM", {I(480)});  // half a second a cycle
    // SOUND.SEQ on a track that SOUND.NOTE played to its end plays every cycle.
    c("SOUND.NOTE", {S("a4"), B(false)});
    EXPECT_EQ(notes_started(44100), 1);
    c("SOUND.SEQ", {I(0), S("c5 e5"), S("voice")});
    EXPECT_EQ(notes_started(2 * 44100), 8);

    // A reload releases the track's note only while the voice is still the track's:
    // here SOUND.PLAY on channel 5 has taken it since.
    c("SOUND.RESET");
    c("SOUND.NOTE", {S("a4"), B(false)});
    render(44100);  // the note has sounded and faded
    const int track_voice = e.tracks[0].last_voice;
    ASSERT_GE(track_voice, 0);
    ASSERT_EQ(e.voices[track_voice].env_state, ENV_OFF);
    c("SOUND.PLAY", {I(5), S("C4")});
    ASSERT_EQ(e.voices[track_voice].channel, 5);
    c("SOUND.NOTE", {S(""), B(false)});
    EXPECT_NE(e.voices[track_voice].env_state, ENV_RELEASE);
    EXPECT_GT(peak(4410), 0.5f);  // the C4 goes on at its sustain level
}

TEST_F(HeldSound, MusicSlotAndLoopSeam) {
    SynthEngine& e = synth_engine();
    // A seamless loop: 25 periods of 250 Hz in 4410 frames; and a short blip.
    std::vector<int16_t> tone;
    for (int i = 0; i < 4410; ++i) tone.push_back(static_cast<int16_t>(16000 * std::sin(2 * M_PI * 250 * i / 44100.0)));
    const std::string loop_path = temp_path("loop.wav"), blip_path = temp_path("blip.wav");
    write_wav16(loop_path, 44100, 1, tone);
    write_wav16(blip_path, 44100, 1, std::vector<int16_t>(100, 8000));
    c("SFX.LOAD", {I(1), S(loop_path.c_str())});
    c("SFX.LOAD", {I(2), S(blip_path.c_str())});

    // The loop goes on from its first frame after its last: every frame as recorded.
    c("MUSIC.PLAY", {I(1)});
    const std::vector<float> out = render(3 * 4410 + 100);
    const std::vector<float>& data = e.samples[1].data;
    for (size_t f = 0; f < out.size() / 2; ++f) ASSERT_EQ(out[2 * f], data[2 * (f % 4410)]) << "frame " << f;

    // Music that has ended leaves its slot; a sound effect that takes it is not the music.
    c("MUSIC.PLAY", {I(2), B(false)});
    render(200);
    EXPECT_EQ(e.music_slot, -1);
    c("SFX.PLAY", {I(1)});
    for (const char* music : {"MUSIC.STOP", "MUSIC.PLAY"}) {
        SCOPED_TRACE(music);
        std::string(music) == "MUSIC.STOP" ? c(music) : c(music, {I(2), B(false)});
        EXPECT_TRUE(e.slots[0].active);
        EXPECT_EQ(e.slots[0].sample_id, 1);
    }
    EXPECT_GT(peak(1000), 0.3f);
    // SOUND.RESET stops every slot, the music's with them.
    c("MUSIC.PLAY", {I(1)});
    c("SOUND.RESET");
    EXPECT_EQ(e.music_slot, -1);
    c("SFX.PLAY", {I(2)});
    c("MUSIC.STOP");
    EXPECT_TRUE(e.slots[0].active);
    std::remove(loop_path.c_str());
    std::remove(blip_path.c_str());
}

TEST_F(HeldSound, SilenceAfterResetAndWhenEffectsComeBackOn) {
    c("SOUND.REVERBSEND", {I(0), I(1)});
    c("SOUND.DELAYSEND", {I(0), I(1)});
    c("SOUND.DELAY", {B(true), I(300), F(0.5), F(0.5)});
    c("SOUND.PLAY", {I(0), S("A4")});
    ASSERT_GT(peak(44100), 0.5f);
    c("SOUND.RESET");
    c("SOUND.REVERB", {F(0.7), F(0.5), I(1), F(0.3)});  // the documented default
    c("SOUND.DELAY", {B(true), I(300), F(0.3), F(0.3)});
    EXPECT_EQ(peak(2 * 44100), 0.0f);

    // Effects switched off hold the sound they had; on again, they start empty.
    c("SOUND.REVERBSEND", {I(0), I(1)});
    c("SOUND.DELAYSEND", {I(0), I(1)});
    c("SOUND.PLAY", {I(0), S("A4")});
    render(44100);
    c("SOUND.STOP", {I(0)});
    c("SOUND.REVERB", {F(0.7), F(0.5), I(1), I(0)});
    c("SOUND.DELAY", {B(false), I(300), F(0.3), F(0.3)});
    render(4410);
    c("SOUND.REVERB", {F(0.7), F(0.5), I(1), F(0.3)});
    c("SOUND.DELAY", {B(true), I(300), F(0.3), F(0.3)});
    EXPECT_EQ(peak(44100), 0.0f);
}

TEST_F(HeldSound, TempoAndRenderLimits) {
    c("SOUND.BPM", {I(-120)});
    EXPECT_EQ(synth_engine().bpm, 0.0f);  // the clocks stop; they never run back
    for (const double frames : {1e9, 9.3e18, 1e300, HUGE_VAL})
        EXPECT_EQ(err("SOUND.RENDER", {F(frames)}), "#99 SOUND.RENDER: at most 67108864 frames in one call")
            << frames;
    EXPECT_EQ(value_as_array(c("SOUND.RENDER", {F(NAN)}))->items.size(), 0u);
}

// A program that ends without END, its device playing a pattern, has the device stopped
// before the process's static objects are destroyed: the audio thread never reads them
// destroyed (it crashed now and then, looking a note up in the freed note table).
TEST_F(SoundMachine, TheDeviceStopsBeforeTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before SOUND.INIT, so it runs after what SOUND.INIT registers.
            std::atexit([] { std::_Exit(synth_engine().synth_stream ? 3 : 0); });
            c("SOUND.INIT");
            c("SOUND.NOTE", {S("a4*256"), B(true)});
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Started for sound alone, SDL's events have no window to read their quit event: Ctrl-C
// and a kill still end the program at once.
TEST_F(SoundMachine, SignalsEndAProgramThatOnlyPlaysSound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* start : {"SOUND.INIT", "AUDIO.INIT"})
        for (const int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(start);
            EXPECT_EXIT(
                {
                    c(start);
                    std::raise(sig);
                    SDL_Delay(10000);
                    std::_Exit(0);
                },
                ::testing::KilledBySignal(sig), "");
        }
}

}  // namespace
}  // namespace zvb::test
