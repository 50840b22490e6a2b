// The sound builtins on a machine: parameters and their guards, samples loaded from a
// WAV file and played in slots, and the AUDIO. family on SDL's dummy device.
#include <atomic>
#include <cmath>

#include <SDL3_mixer/SDL_mixer.h>

#include "unit/platform/special_files.h"
#include "unit/progress.h"
#include "unit/sound/sound_support.h"

namespace zvb::test {
namespace {

TEST_F(SoundMachine, ParametersStoreAndRefuseNumbersThatAreNotFinite) {
    SynthEngine& e = synth_engine();
    c("SOUND.UNISON", {I(2), I(40), F(0.5), F(1)});
    EXPECT_EQ(e.channels[2].unison_voices, 16);
    c("SOUND.UNISON", {I(2), I(0), F(0.5), F(1)});
    EXPECT_EQ(e.channels[2].unison_voices, 1);
    c("SOUND.REVERB", {F(1.5), F(0.3), F(0.8), F(0.25)});
    EXPECT_EQ(e.reverb.room, 0.98f);
    c("SOUND.DELAY", {B(true), I(250), F(0.4), F(0.5)});
    EXPECT_EQ(e.delay_time, 0.25f);
    EXPECT_TRUE(e.delay_on);
    c("SOUND.VOICE", {I(1), S("square"), F(0.01), F(0.1), F(0.5), F(0.2)});
    EXPECT_EQ(e.channels[1].wave, WAVE_SQUARE);
    c("SOUND.VOICE", {I(1), I(3), F(0.01), F(0.1), F(0.5), F(0.2)});
    EXPECT_EQ(e.channels[1].wave, WAVE_SINE);  // a number reads as the empty text
    c("SOUND.SCALE", {I(2), S("d4"), S("dorian")});
    EXPECT_EQ(e.channels[2].scale_root, 62);
    EXPECT_EQ(e.channels[2].scale_intervals, (std::vector<int32_t>{0, 2, 3, 5, 7, 9, 10}));
    c("SOUND.SCALE", {I(2), I(60), S("minor")});
    EXPECT_EQ(e.channels[2].scale_root, 62);

    const double inf = INFINITY;
    const struct {
        const char* name;
        std::vector<Value> args;
    } refused[] = {
        {"SOUND.GAIN", {I(0), F(NAN)}},
        {"SOUND.GAIN", {I(0), F(1e300)}},  // finite as a double, not as a float
        {"SOUND.GAIN", {I(8), F(0.2)}},
        {"SOUND.GAIN", {I(-1), F(0.2)}},
        // Channels that 32 bits would cut to 0 name none.
        {"SOUND.GAIN", {I(int64_t{1} << 32), F(0.2)}},
        {"SOUND.GAIN", {F(NAN), F(0.2)}},
        {"SOUND.EQ", {F(1e300), F(0.2), F(0.2), F(0.2)}},
        {"SOUND.EQ", {I(0), F(1), F(inf), F(1)}},
        {"SOUND.BPM", {F(inf)}},
        {"SOUND.BPM", {F(NAN)}},
        {"SOUND.COMPRESSOR", {F(0.5), F(4), F(NAN), F(100), F(1)}},
        {"SOUND.DISTORTION", {F(-inf)}},
        {"SOUND.DELAY", {B(true), F(NAN), F(0.3), F(0.3)}},
    };
    for (const auto& r : refused) c(r.name, r.args);
    EXPECT_EQ(e.channels[0].gain, 1.0f);
    EXPECT_EQ(e.channels[0].eq_mid, 1.0f);
    EXPECT_EQ(e.bpm, 120.0f);
    EXPECT_FALSE(e.comp_on);
    EXPECT_EQ(e.drive, 0.0f);
    EXPECT_EQ(e.delay_time, 0.25f);
}

TEST_F(SoundMachine, PlayStartsVoicesOnlyForARealFrequency) {
    SynthEngine& e = synth_engine();
    c("SOUND.PLAY", {I(0), S("A4")});
    EXPECT_EQ(e.voices[0].env_state, ENV_OFF);  // before SOUND.INIT: nothing
    c("SOUND.INIT");
    for (const Value& note : {S("xyz"), I(0), F(-5), S("inf"), F(NAN), F(INFINITY)}) c("SOUND.PLAY", {I(0), note});
    for (const Value& channel : {I(9), I(int64_t{1} << 32), F(-4294967296.0), F(NAN), F(INFINITY)})
        c("SOUND.PLAY", {channel, S("A4")});
    c("SOUND.SEQ", {I(int64_t{1} << 32), S("a4"), S("sine")});
    EXPECT_TRUE(e.tracks[0].events.empty());
    EXPECT_EQ(e.voices[0].env_state, ENV_OFF);
    c("SOUND.PLAY", {I(3), S("a4")});
    EXPECT_EQ(e.voices[0].channel, 3);
    EXPECT_EQ(e.voices[0].freq, 440.0f);
    c("SOUND.RELEASE", {I(3)});
    EXPECT_EQ(e.voices[0].env_state, ENV_RELEASE);
    c("SOUND.STOP", {I(3)});
    EXPECT_EQ(e.voices[0].env_state, ENV_OFF);
}

// SFX.LOAD takes sound up to five minutes long and refuses longer sound before decoding any
// of it, naming its length and the way to play it, where 48 minutes of 8-bit sound at
// 1000 Hz (a 2.9 MB file) were converted whole into a gigabyte of floats; the sample
// player's music takes that file.
TEST_F(SoundMachine, SfxLoadTakesFiveMinutesAndSendsLongerSoundToTheMusicPlayer) {
    const struct {
        int rate, frames;
        const char* refusal;  // null: loaded
    } cases[] = {
        {8000, 60 * 8000, nullptr},
        {1000, 300 * 1000 + 1, "301 seconds of sound, longer than SFX.LOAD's 300: play long sounds with AUDIO.LOADMUS"},
        {1000, 48 * 60 * 1000, "2880 seconds of sound, longer than SFX.LOAD's 300: play long sounds with AUDIO.LOADMUS"},
    };
    const std::string path = temp_path("long.wav");
    c("AUDIO.INIT");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.frames);
        write_file(path, wav_bytes(1, 1, k.rate, 8, std::string(static_cast<size_t>(k.frames), '\x90')));
        if (!k.refusal) {
            c("SFX.LOAD", {I(1), S(path.c_str())});
            EXPECT_EQ(synth_engine().samples[1].data.size(), 60u * 44100 * 2);
        } else {
            EXPECT_EQ(err("SFX.LOAD", {I(2), S(path.c_str())}), "#99 SFX.LOAD failed: " + path + ": " + k.refusal);
            EXPECT_GE(value_to_int64(c("AUDIO.LOADMUS", {S(path.c_str())})), 1);
        }
    }
    EXPECT_EQ(synth_engine().samples.count(2), 0u);
    std::remove(path.c_str());
}

TEST_F(SoundMachine, SfxLoadOfA16BitMonoWavAndSlots) {
    const std::string path = temp_path("mono16.wav");
    std::vector<int16_t> pcm;
    for (int i = 0; i < 100; ++i) pcm.push_back(static_cast<int16_t>(i * 300 - 15000));
    write_wav16(path, 44100, 1, pcm);

    c("SFX.LOAD", {I(5), S(path.c_str())});  // works before SOUND.INIT
    SynthEngine& e = synth_engine();
    ASSERT_EQ(e.samples.count(5), 1u);
    const std::vector<float>& data = e.samples[5].data;
    ASSERT_EQ(data.size(), 200u);  // stereo floats at 44100 Hz
    for (int i = 0; i < 100; ++i) {
        ASSERT_FLOAT_EQ(data[2 * i], pcm[i] / 32768.0f) << i;
        ASSERT_EQ(data[2 * i + 1], data[2 * i]) << i;
    }
    const std::string missing = err("SFX.LOAD", {I(6), S("/nonexistent/x.wav")});
    EXPECT_EQ(missing.rfind("#99 SFX.LOAD failed: ", 0), 0u) << missing;
    EXPECT_EQ(e.samples.count(6), 0u);
    // An id no 32 bits hold is refused: stored, it would answer to every such id.
    for (const Value& id : {I(int64_t{1} << 32), I(INT32_MIN), F(-1e300), F(NAN), F(INFINITY)})
        EXPECT_EQ(err("SFX.LOAD", {id, S(path.c_str())}), "#99 SFX.LOAD: sample id outside -2147483647 to 2147483647");
    EXPECT_EQ(e.samples.size(), 1u);

    EXPECT_EQ(err("SFX.PLAY", {I(5)}), "#99 SOUND: call SOUND.INIT first");
    EXPECT_EQ(err("SFX.PLAY", {I(77)}), "no error");  // an unknown id is not an error
    c("SOUND.INIT");
    // The slots as the builtins leave them: the device would play the 100 frames out
    // (2 ms) between two checks on a loaded machine.
    ASSERT_TRUE(SDL_PauseAudioStreamDevice(e.synth_stream));
    for (int i = 0; i < 17; ++i) c("SFX.PLAY", {I(5)});
    int active = 0;
    for (const SampleSlot& s : e.slots) active += s.active;
    EXPECT_EQ(active, 16);
    c("SOUND.RESET");
    c("MUSIC.PLAY", {I(5)});
    EXPECT_EQ(e.music_slot, 0);
    EXPECT_TRUE(e.slots[0].loop);
    c("SFX.PLAY", {I(5)});
    c("MUSIC.PLAY", {I(5), B(false)});  // the old music stops; the new takes the first free slot
    EXPECT_EQ(e.music_slot, 0);
    EXPECT_FALSE(e.slots[0].loop);
    c("MUSIC.STOP");
    EXPECT_EQ(e.music_slot, -1);
    EXPECT_FALSE(e.slots[0].active);
    std::remove(path.c_str());
}

TEST_F(SoundMachine, SampleChannelPlaysAtThePitchOfTheNote) {
    SynthEngine& e = synth_engine();
    e.samples[3].data = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    c("SOUND.SAMPLE", {I(1), I(3), S("A4"), B(true)});
    EXPECT_EQ(e.channels[1].wave, WAVE_SAMPLE);
    EXPECT_EQ(e.channels[1].sample_root_hz, 440.0f);
    EXPECT_TRUE(e.channels[1].sample_loop);
    c("SOUND.INIT");
    c("SOUND.PLAY", {I(1), I(880)});
    {
        EngineLock lock(e);
        EXPECT_EQ(e.voices[0].sample_id, 3);
        render_voice(e, e.voices[0]);
        EXPECT_EQ(e.voices[0].sample_pos, 2.0f);
    }
}

TEST_F(SoundMachine, PlaybufferReopensOnAFormatChange) {
    EXPECT_EQ(err("SOUND.PLAYBUFFER", {I(1)}), "#99 SOUND.PLAYBUFFER: call SOUND.INIT first");
    EXPECT_EQ(value_to_int64(c("SOUND.QUEUED")), 0);
    c("SOUND.INIT");
    EXPECT_EQ(err("SOUND.PLAYBUFFER", {I(1)}), "#99 SOUND.PLAYBUFFER: first arg must be an array");
    SynthEngine& e = synth_engine();
    c("SOUND.PLAYBUFFER", {value_new_array()});
    c("SOUND.PLAYBUFFER", {value_new_array({F(0.1), F(0.2)}), I(48000)});
    EXPECT_EQ(e.pcm_rate, 48000);
    EXPECT_EQ(e.pcm_channels, 1);
    c("SOUND.PLAYBUFFER", {value_new_array({F(0.1)}), I(2000), I(3)});
    EXPECT_EQ(e.pcm_rate, 44100);
    EXPECT_EQ(e.pcm_channels, 1);
    EXPECT_NE(e.pcm_stream, nullptr);
    // Half a stereo frame is refused, and nothing changes: it was dropped without a word.
    EXPECT_EQ(err("SOUND.PLAYBUFFER", {value_new_array({F(0.1), F(0.2), F(0.3)}), I(22050), I(2)}),
              "#99 SOUND.PLAYBUFFER: a stereo buffer needs an even number of values");
    EXPECT_EQ(e.pcm_rate, 44100);
    EXPECT_EQ(e.pcm_channels, 1);
}

TEST_F(SoundMachine, ShutdownKeepsTheEngineState) {
    c("SOUND.INIT");
    c("SOUND.BPM", {I(90)});
    c("SOUND.GAIN", {I(2), F(0.5)});
    c("SOUND.SHUTDOWN");
    SynthEngine& e = synth_engine();
    EXPECT_FALSE(e.initialised);
    EXPECT_EQ(e.synth_stream, nullptr);
    c("SOUND.INIT");
    EXPECT_EQ(e.bpm, 90.0f);
    EXPECT_EQ(e.channels[2].gain, 0.5f);
    c("SOUND.RESET");
    EXPECT_EQ(e.channels[2].gain, 1.0f);
    EXPECT_EQ(e.bpm, 90.0f);
    EXPECT_EQ(e.reverb.mix, 0.0f);
}

// The sample frames SDL3_mixer has taken from the music track while this counts: how
// far the music has played, whatever the clock says.
class MusicFramesTaken {
public:
    MusicFramesTaken() { MIX_SetTrackRawCallback(audio_music_track(), count, this); }
    ~MusicFramesTaken() { MIX_SetTrackRawCallback(audio_music_track(), nullptr, nullptr); }
    MusicFramesTaken(const MusicFramesTaken&) = delete;
    MusicFramesTaken& operator=(const MusicFramesTaken&) = delete;
    int64_t frames() const { return frames_.load(); }

private:
    static void SDLCALL count(void* self, MIX_Track*, const SDL_AudioSpec* spec, float*, int samples) {
        static_cast<MusicFramesTaken*>(self)->frames_ += samples / spec->channels;
    }
    std::atomic<int64_t> frames_{0};
};

bool music_plays() { return MIX_TrackPlaying(audio_music_track()); }

TEST_F(SoundMachine, AudioIdsErrorsAndLooping) {
    EXPECT_EQ(err("AUDIO.LOADWAV", {S("x.wav")}), "#99 AUDIO.LOADWAV: call AUDIO.INIT first");
    EXPECT_EQ(err("AUDIO.LOADMUS", {S("x.wav")}), "#99 AUDIO.LOADMUS: call AUDIO.INIT first");
    EXPECT_EQ(err("AUDIO.PLAY", {I(1)}), "#99 AUDIO.PLAY: invalid sound id");
    EXPECT_EQ(err("AUDIO.PLAYMUS", {I(1)}), "#99 AUDIO.PLAYMUS: invalid music id");
    EXPECT_EQ(value_to_int64(c("AUDIO.VOLUMEMUS", {I(200)})), 200);
    c("AUDIO.STOP");
    c("AUDIO.PAUSE", {I(3)});

    const std::string path = temp_path("blip.wav");
    write_wav16(path, 44100, 1, std::vector<int16_t>(2205, 1000));  // 50 ms
    c("AUDIO.INIT");
    c("AUDIO.INIT");
    EXPECT_EQ(value_to_int64(c("AUDIO.LOADWAV", {S(path.c_str())})), 1);
    EXPECT_EQ(value_to_int64(c("AUDIO.LOADWAV", {S(path.c_str())})), 2);
    EXPECT_EQ(value_to_int64(c("AUDIO.LOADMUS", {S(path.c_str())})), 1);
    EXPECT_EQ(err("AUDIO.LOADWAV", {S("/nonexistent.wav")}).rfind("#99 MIX_LoadAudio failed: ", 0), 0u);
    EXPECT_EQ(value_to_int64(c("AUDIO.PLAY", {I(2)})), 2);
    EXPECT_EQ(value_to_int64(c("AUDIO.PLAY", {I(2), I(1)})), 2);
    EXPECT_EQ(err("AUDIO.PLAY", {I(2), I(1), I(99)}), "#23 AUDIO.PLAY: expected at most 2 argument(s), got 3");
    // Ids past 32 bits are none of those handed out, not what 32 bits cut them to.
    EXPECT_EQ(err("AUDIO.PLAY", {I((int64_t{1} << 32) + 2)}), "#99 AUDIO.PLAY: invalid sound id");
    EXPECT_EQ(err("AUDIO.PLAYMUS", {I((int64_t{1} << 32) + 1)}), "#99 AUDIO.PLAYMUS: invalid music id");
    EXPECT_EQ(value_to_int64(c("AUDIO.VOLUME", {I(64)})), 64);
    EXPECT_EQ(value_to_int64(c("AUDIO.VOLUME", {I(-5)})), -5);

    // Music with the default loop count -1 repeats past its length (it still plays once
    // three times its 2205 frames have been played); with 0 it ends.
    c("AUDIO.PLAYMUS", {I(1)});
    {
        const MusicFramesTaken taken;
        EXPECT_TRUE(wait_until([&] { return taken.frames() > 3 * 2205; })) << taken.frames();
        EXPECT_TRUE(music_plays());
    }
    c("AUDIO.PLAYMUS", {I(1), I(0)});
    EXPECT_TRUE(wait_until([] { return !music_plays(); }));

    c("AUDIO.FREE", {I(2)});
    EXPECT_EQ(err("AUDIO.PLAY", {I(2)}), "#99 AUDIO.PLAY: invalid sound id");
    c("AUDIO.FREE", {I(42)});
    c("AUDIO.CLOSE");
    EXPECT_EQ(err("AUDIO.PLAYMUS", {I(1)}), "#99 AUDIO.PLAYMUS: invalid music id");
    c("AUDIO.INIT");
    EXPECT_EQ(value_to_int64(c("AUDIO.LOADWAV", {S(path.c_str())})), 3);  // ids are never reused
    EXPECT_EQ(value_to_int64(c("AUDIO.LOADMUS", {S(path.c_str())})), 2);
    c("AUDIO.PLAYMUS", {I(2)});
    c("GFX.CLOSE");  // the media teardown closes the player too
    EXPECT_EQ(err("AUDIO.PLAYMUS", {I(2)}), "#99 AUDIO.PLAYMUS: invalid music id");
    std::remove(path.c_str());
}

// A tag that the sample player skips before it looks at a file (as SDL3_mixer did):
// ID3v2 with `body` bytes, or an APE version-2 tag with its header (32 bytes), no items
// and its footer (32 bytes).
std::string id3_tag(size_t body) {
    return std::string("ID3\x03\x00\x00\x00\x00\x00", 9) + static_cast<char>(body) + std::string(body, 'x');
}
std::string ape_tag() {
    using namespace std::string_literals;
    // Version 2000, size 32, no items, flags (bit 31: has a header; bit 29: is the header).
    const auto part = [](char flags) {
        return "APETAGEX\xD0\x07\0\0\x20\0\0\0\0\0\0\0\0\0\0"s + flags + std::string(8, '\0');
    };
    return part('\xA0') + part('\x80');
}

// WAV headers that neither family takes, refused in the same words by both: they read
// WAV files the same way.
TEST_F(SoundMachine, WavHeadersNeitherFamilyTakes) {
    const std::string frames(64, '\0');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no channels", wav_bytes(1, 0, 44100, 16, frames)},
        {"256 channels, 0 in a byte", wav_bytes(1, 256, 44100, 16, std::string(1024, '\0'))},
        {"9 channels", wav_bytes(1, 9, 44100, 16, std::string(72, '\0'))},
        {"no rate", wav_bytes(1, 1, 0, 16, frames)},
        {"64-bit floats", wav_bytes(3, 1, 44100, 64, frames)},
        {"1 Hz", wav_bytes(1, 1, 1, 16, std::string(8192, '\0'))},
        {"999 Hz", wav_bytes(1, 1, 999, 16, frames)},
        {"384001 Hz", wav_bytes(1, 1, 384001, 16, frames)},
        {"no samples", wav_bytes(1, 1, 44100, 16, "")},
        // 24-bit samples for 59,393 channels in blocks of 3 bytes, 12 bytes of data
        // (the WAV fuzz target's find, which SDL's reader padded to 600 MB).
        {"59393 channels",
         std::string("RIFF0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\xe8#\0\0\0\x80"
                     "2\x02\0\x03\0\x18\0data\x0c\0\0\0\0\0\0", 47)},
        {"no channels behind ID3", id3_tag(10) + wav_bytes(1, 0, 44100, 16, frames)},
        {"no channels behind APE", ape_tag() + wav_bytes(1, 0, 44100, 16, frames)},
    };
    c("AUDIO.INIT");
    const std::string path = temp_path("refused.wav");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        write_file(path, k.bytes);
        const std::string sfx = err("SFX.LOAD", {I(1), S(path.c_str())});
        ASSERT_EQ(sfx.rfind("#99 SFX.LOAD failed: ", 0), 0u) << sfx;
        EXPECT_GT(sfx.size(), 21u);  // with a reason
        for (const char* name : {"AUDIO.LOADWAV", "AUDIO.LOADMUS"}) {
            const std::string e = err(name, {S(path.c_str())});
            ASSERT_EQ(e.rfind("#99 MIX_LoadAudio failed: ", 0), 0u) << name << ": " << e;
            EXPECT_EQ(e.substr(26), sfx.substr(21)) << name;
        }
    }
    // The same tags before a good WAV: both families skip them and take the WAV.
    write_file(path, id3_tag(10) + wav_bytes(1, 1, 44100, 16, frames));
    EXPECT_GE(value_to_int64(c("AUDIO.LOADWAV", {S(path.c_str())})), 1);
    write_file(path, id3_tag(4) + std::string(6, '\0') + wav_bytes(1, 1, 44100, 16, frames));
    EXPECT_GE(value_to_int64(c("AUDIO.LOADWAV", {S(path.c_str())})), 1);
    write_file(path, ape_tag() + wav_bytes(1, 1, 44100, 16, frames));
    EXPECT_GE(value_to_int64(c("AUDIO.LOADMUS", {S(path.c_str())})), 1);
    c("SFX.LOAD", {I(1), S(path.c_str())});
    EXPECT_EQ(synth_engine().samples[1].data.size(), 64u);
    std::remove(path.c_str());
}

// A data chunk whose length says 0xFFFFFFFF (what tools writing to a pipe leave) or
// more than the file holds is read as far as the file goes, by both families, and
// nothing is made room for beyond it.
TEST_F(SoundMachine, DataChunksAreSizedByTheSamplesPresent) {
    const std::string path = temp_path("unsized.wav");
    std::string bytes = wav_bytes(1, 1, 44100, 16, std::string(200, '\x10'));
    for (const uint32_t declared : {0xFFFFFFFFu, 1000000u}) {
        SCOPED_TRACE(declared);
        for (int i = 0; i < 4; ++i) bytes[40 + i] = static_cast<char>((declared >> (8 * i)) & 0xFF);
        write_file(path, bytes);
        c("SFX.LOAD", {I(1), S(path.c_str())});
        EXPECT_EQ(synth_engine().samples[1].data.size(), 200u);  // 100 frames, in stereo
        c("AUDIO.INIT");
        EXPECT_GE(value_to_int64(c("AUDIO.LOADWAV", {S(path.c_str())})), 1);
    }
    std::remove(path.c_str());
}

// A FIFO, an endless device or a directory is a file that cannot be opened, for both
// families; none of them waits or reads without end.
TEST_F(SoundMachine, LoadersOpenOnlyRegularFiles) {
    SpecialFiles files;
    Deadline deadline;
    c("AUDIO.INIT");
    for (const SpecialPath& p : files.all()) {
        SCOPED_TRACE(p.what);
        const std::string reason = ": not a regular file";
        EXPECT_EQ(err("SFX.LOAD", {I(1), S(p.path.c_str())}),
                  "#99 SFX.LOAD failed: Couldn't open " + p.path + reason);
        for (const char* name : {"AUDIO.LOADWAV", "AUDIO.LOADMUS"})
            EXPECT_EQ(err(name, {S(p.path.c_str())}), "#99 MIX_LoadAudio failed: Couldn't open " + p.path + reason);
    }
}

}  // namespace
}  // namespace zvb::test
