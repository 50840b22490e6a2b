// The synthesizer's state and its core: notes and scales, the oscillator, voices,
// the pattern notation with its sequencer, and the master mix with its effects.
//
// Everything here is plain computation on a SynthEngine and knows nothing of SDL: the
// audio callback and the offline render call synth_render with the engine lock held
// (sound_streams.cpp owns the streams and that lock), and tests drive it directly.
//
// The renderer keeps the engine usable whatever the program sets: a parameter that is
// not finite is refused by the builtins, a voice whose output is not finite is freed,
// and the reverb, delay and compressor never store a value that is not finite. Every
// effect with a state runs within the range where it is stable (a filter's cutoff,
// the crusher's bits, a sidechain's ducking, the feedback of the echo and the reverb,
// the compressor's times), whatever value is stored: the output then stays bounded by
// the levels the program sets (gains, pans, mixes and sends scale it as given; the
// widths of the unison and the reverb only spread it, within -1 to 1).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sound/pcm_feed.h"

struct SDL_AudioStream;  // SDL's audio stream, opened and closed in sound_streams.cpp

namespace zvb {

constexpr int kSynthRate = 44100;
constexpr float kFrameTime = 2.2675737e-05f;  // 1 / 44100
constexpr float kTwoPi = 6.2831855f;
constexpr int kVoiceCount = 64;
constexpr int kChannelCount = 8;
constexpr int kTrackCount = 8;
constexpr int kSlotCount = 16;
constexpr int kMaxUnison = 16;
constexpr size_t kDelayFloats = 176400;  // 2 s of interleaved stereo
constexpr size_t kCaptureFloats = 1024;
// The reverb's comb feedback at most (SOUND.REVERB stores no larger room): below 1.
constexpr float kMaxReverbRoom = 0.98f;
// Cycles per frame per beat-per-minute: 1 / (60 x 44100 x 4).
constexpr double kCyclesPerFrameAndBpm = 9.44822373393802e-08;

enum WaveCode : int32_t { WAVE_SINE = 0, WAVE_SQUARE, WAVE_SAW, WAVE_TRIANGLE, WAVE_NOISE, WAVE_SAMPLE };
enum EnvState : int32_t { ENV_OFF = 0, ENV_ATTACK, ENV_DECAY, ENV_SUSTAIN, ENV_RELEASE };

struct SynthVoice {
    int32_t channel = -1;
    float freq = 440.0f;
    float phase = 0;
    float attack = 0.01f, decay = 0.1f, sustain = 0.7f, release = 0.3f;
    int32_t env_state = ENV_OFF;
    float env_level = 0;
    float fm_phase = 0;
    std::array<float, kMaxUnison> unison_phase{};
    float lfo_phase = 0;
    float lp_l = 0, lp_r = 0;
    float eq_low_l = 0, eq_low_r = 0;
    float eq_split_l = 0, eq_split_r = 0;
    float ring_phase = 0;
    float crush_count = 0;
    float crush_hold_l = 0, crush_hold_r = 0;
    int32_t sample_id = -1;
    double sample_pos = 0;  // in frames, with the fraction that keeps the pitch
    bool sample_loop = false;
    bool timed = false;
    double remaining = 0;
};

struct SynthChannel {
    int32_t wave = WAVE_SINE;
    float attack = 0.01f, decay = 0.1f, sustain = 0.7f, release = 0.3f;
    float gain = 1.0f;
    float pan = 0.5f;
    float cutoff = 20000.0f;
    float eq_low = 1.0f, eq_mid = 1.0f, eq_high = 1.0f;
    float lfo_rate = 0, lfo_depth = 0;
    float fm_index = 0, fm_ratio = 1.0f;
    int32_t unison_voices = 1;
    float unison_detune = 0, unison_width = 0.5f;
    float crush_bits = 16.0f, crush_rate = 1.0f;
    float ring_rate = 0, ring_mix = 0;
    float reverb_send = 0, delay_send = 0;
    int32_t sidechain_source = -1;
    float sidechain_amount = 0;
    int32_t scale_root = 48;
    std::vector<int32_t> scale_intervals{0, 2, 4, 5, 7, 9, 11};
    int32_t sample_id = -1;
    float sample_root_hz = 261.63f;
    bool sample_loop = false;
};

struct PatternEvent {
    double start = 0;
    double duration = 0;
    std::string note;
    float probability = 1.0f;
    bool fired = false;
};

struct SynthTrack {
    std::vector<PatternEvent> events;
    int32_t last_voice = -1;
    bool linear = false;
    bool loop = false;
    double length = 1.0;
    double position = 0.0;
};

struct Sample {
    std::vector<float> data;  // interleaved stereo at 44100 Hz
    int32_t rate = kSynthRate;
};

struct SampleSlot {
    int32_t sample_id = -1;
    uint64_t position = 0;  // in floats
    bool active = false;
    bool loop = false;
};

struct CombFilter {
    std::vector<float> line;
    int32_t pos = 0;
    float store = 0;
};
struct AllpassFilter {
    std::vector<float> line;
    int32_t pos = 0;
};

struct ReverbState {
    std::array<CombFilter, 4> comb_l, comb_r;
    std::array<AllpassFilter, 2> allpass_l, allpass_r;
    float room = 0.7f, damping = 0.5f, width = 1.0f, mix = 0.3f;
};

struct SynthEngine {
    bool initialised = false;
    bool holds_audio = false;  // SOUND.INIT started SDL's audio subsystem for the streams
    SDL_AudioStream* synth_stream = nullptr;
    SDL_AudioStream* pcm_stream = nullptr;
    int32_t pcm_rate = kSynthRate;
    int32_t pcm_channels = 1;
    PcmFeed pcm_feed;  // under pcm_stream's lock while the stream is open
    std::array<SynthVoice, kVoiceCount> voices{};
    std::array<SynthChannel, kChannelCount> channels{};
    std::array<float, kChannelCount> channel_peaks{};
    std::unordered_map<int32_t, Sample> samples;
    std::array<SampleSlot, kSlotCount> slots{};
    int32_t music_slot = -1;
    float bpm = 120.0f;
    double cycle_pos = 0.0;
    std::array<SynthTrack, kTrackCount> tracks{};
    int32_t triggers = 0;
    int32_t alloc_fail = 0;
    ReverbState reverb;
    float comp_threshold = 0.6f, comp_ratio = 4.0f, comp_attack_ms = 10.0f, comp_release_ms = 100.0f;
    float comp_makeup = 1.2f, comp_env = 0.0f;
    bool comp_on = false;
    std::vector<float> delay_line;
    int32_t delay_write = 0;
    float delay_time = 0.3f, delay_feedback = 0.3f, delay_mix = 0.3f;
    bool delay_on = false;
    float drive = 0.0f;
    std::vector<float> capture;
    std::array<std::vector<float>, 2> bus_capture;
    // The audio thread's own 15-bit generator (NOISE, event probabilities), of RND's
    // kind; the C library's rand is neither 15-bit here nor ours to share.
    uint32_t noise_state = 1;
};

// The one process-wide engine.
SynthEngine& synth_engine();

// ---- notes.cpp: note names, scales, waveforms and the oscillator.
void build_note_table();
int32_t note_name_to_midi(std::string_view text);  // -1 when unknown
float midi_to_hz(int64_t midi);
float note_to_hz(std::string_view text);           // 0 when neither a note nor a number
float scale_degree_to_hz(const SynthEngine& e, int channel, int64_t degree);
int32_t wave_name_to_type(std::string_view text);  // exact upper-case name, else SINE
// The scale's offsets, or nullptr for an unknown (upper-case) name.
const std::vector<int32_t>* find_scale(std::string_view name);
std::string ascii_upper(std::string_view text);
// The next value 0..32767 of the engine's generator.
int32_t synth_random(SynthEngine& e);
float oscillator(SynthEngine& e, int32_t wave, float phase, float dt);
float polyblep(float t, float dt);
// Number readers of the C library's rules in the classic format whatever the locale:
// leading white space, sign, digits. `ok` is false when no number starts the text.
double read_c_double(std::string_view text, bool& ok);
// limited to 64 bits; `used`, when given, gets the number of characters read
int64_t read_c_integer(std::string_view text, bool& ok, size_t* used = nullptr);

// ---- voices.cpp
int synth_alloc_voice(SynthEngine& e, int channel);
void start_note(SynthEngine& e, int voice, int channel, float freq);
struct StereoFrame {
    float l, r;
};
StereoFrame render_voice(SynthEngine& e, SynthVoice& v);
// Keeps an oscillator phase in [0, 1).
inline float wrap_phase(float p) {
    p -= std::floor(p);
    return p >= 0.0f && p < 1.0f ? p : 0.0f;  // a tiny negative phase rounds up to 1; NaN restarts
}

// ---- patterns.cpp
// Limits of one load: a repetition count, the nesting of groups, the events a text
// may make in all, and the work of reading it (characters scanned and steps entered:
// a fixed allowance plus a few readings of the text itself, so any text loads in a
// small fraction of a second however its repetitions multiply). Beyond them a load is
// cut short rather than held for ever.
constexpr int64_t kMaxRepeat = 256;
constexpr int kMaxGroupDepth = 32;
constexpr size_t kMaxPatternEvents = 16384;
constexpr size_t kMaxPatternWork = size_t{1} << 20;
constexpr size_t kPatternWorkPerChar = 8;
void parse_pattern(std::string_view text, std::vector<PatternEvent>& out, double start, double span);
// A pattern program is read without the engine (so outside its lock), then loaded.
struct PatternPart {
    std::vector<PatternEvent> events;
    double length = 1.0;  // in cycles: one per top-level step
};
std::vector<PatternPart> read_pattern_program(std::string_view text, size_t max_parts);
void load_pattern_program(SynthEngine& e, std::vector<PatternPart>& parts, int first_track, bool loop);
void parse_pattern_program(SynthEngine& e, std::string_view text, int first_track, bool loop);  // both
// SOUND.SEQ's load: the events (taken) on track k, which follows the shared clock.
void load_pattern_track(SynthEngine& e, int k, std::vector<PatternEvent>& events);
void sequencer_step(SynthEngine& e, int frames);

// ---- mix.cpp
void synth_engine_size_lines(SynthEngine& e);  // SOUND.INIT's sizing step
void synth_engine_reset(SynthEngine& e);       // SOUND.RESET's changes
// Empty the reverb's and the echo's lines, as when they are switched on again.
void synth_clear_reverb(ReverbState& r);
void synth_clear_delay(SynthEngine& e);
StereoFrame reverb_process(ReverbState& r, float x);
void synth_render(SynthEngine& e, float* out, int frames);

}  // namespace zvb
