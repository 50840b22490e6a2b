// Note names, scales, waveform names, the oscillator and the number readers that the
// pattern notation and the note builtins share.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <unordered_map>

#include "sound/synth_engine.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

// Empty until build_note_table fills it, so until then note_name_to_midi returns -1 for every
// name.
std::unordered_map<std::string, int32_t>& note_table() {
    static std::unordered_map<std::string, int32_t>& table =
        process_lifetime<std::unordered_map<std::string, int32_t>>();
    return table;
}

const std::unordered_map<std::string, std::vector<int32_t>>& scale_table() {
    using Table = std::unordered_map<std::string, std::vector<int32_t>>;
    // Each scale is a list of semitone offsets from the root within one octave; scale_degree_to_hz
    // picks one by degree modulo the list's length.
    static const Table& table = process_lifetime<const Table>(Table{
        {"CHROMATIC", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"MAJOR", {0, 2, 4, 5, 7, 9, 11}},
        {"MINOR", {0, 2, 3, 5, 7, 8, 10}},
        {"DORIAN", {0, 2, 3, 5, 7, 9, 10}},
        {"PHRYGIAN", {0, 1, 3, 5, 7, 8, 10}},
        {"LYDIAN", {0, 2, 4, 6, 7, 9, 11}},
        {"MIXOLYDIAN", {0, 2, 4, 5, 7, 9, 10}},
        {"LOCRIAN", {0, 1, 3, 5, 6, 8, 10}},
        {"PENT_MAJ", {0, 2, 4, 7, 9}},
        {"PENT_MIN", {0, 3, 5, 7, 10}},
        {"BLUES", {0, 3, 5, 6, 7, 10}},
        {"ARABIC", {0, 1, 4, 5, 7, 8, 11}},
    });
    return table;
}

// The classic "C" locale, made once, for reading numbers whatever SETLOCALE chose.
locale_t classic_locale() {
    // strtod_l with this locale reads '.' as the decimal point, whatever locale the process has
    // set.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

void build_note_table() {
    auto& table = note_table();
    // A table that already holds entries is taken as built, so repeated calls do nothing.
    if (!table.empty()) return;
    static const char* const kSharp[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static const char* const kFlat[12] = {"C", "DB", "D", "EB", "E", "F", "GB", "G", "AB", "A", "BB", "B"};
    for (int octave = 0; octave <= 8; ++octave)
        for (int i = 0; i < 12; ++i) {
            // C4 gives 12*5+0 = 60 and A4 gives 12*5+9 = 69; octaves 0 to 8 span 12 (C0) to 119
            // (B8). Sharp and flat spellings map to the same number.
            const int32_t midi = 12 * (octave + 1) + i;
            table[std::string(kSharp[i]) + std::to_string(octave)] = midi;
            table[std::string(kFlat[i]) + std::to_string(octave)] = midi;
        }
}

// Only ASCII letters change, so note lookups ignore case and other bytes pass through unchanged.
std::string ascii_upper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

int32_t note_name_to_midi(std::string_view text) {
    const auto& table = note_table();
    const auto it = table.find(ascii_upper(text));
    return it == table.end() ? -1 : it->second;
}

float midi_to_hz(int64_t midi) {
    // 0.083333336f is 1/12 as a float: midi 69 gives 440 Hz, 81 gives 880 and 57 gives 220.
    return std::pow(2.0f, static_cast<float>(midi - 69) * 0.083333336f) * 440.0f;
}

double read_c_double(std::string_view text, bool& ok) {
    const std::string s(text);
    char* end = nullptr;
    // Cleared so that callers can test errno for ERANGE after the read.
    errno = 0;
    const double x = strtod_l(s.c_str(), &end, classic_locale());
    // ok only says something was read; trailing text is ignored, so "3.5x" reads as 3.5.
    ok = end != s.c_str();
    return x;
}

int64_t read_c_integer(std::string_view text, bool& ok, size_t* used) {
    const std::string s(text);
    char* end = nullptr;
    const long long n = std::strtoll(s.c_str(), &end, 10);  // saturates at the 64-bit limits
    ok = end != s.c_str();
    // used is 0 when nothing was read, otherwise the count of characters consumed, which
    // parse_step uses to find what follows a count.
    if (used) *used = static_cast<size_t>(end - s.c_str());
    return n;
}

float note_to_hz(std::string_view text) {
    const int32_t midi = note_name_to_midi(text);
    // A note name wins over a number; any other text is read as a frequency in Hz.
    if (midi >= 0) return midi_to_hz(midi);
    bool ok = false;
    const double x = read_c_double(text, ok);
    if (!ok || errno == ERANGE) return 0.0f;
    // A finite double too large for a float gives 0 rather than a cast to infinity.
    if (std::fabs(x) > std::numeric_limits<float>::max() && std::isfinite(x)) return 0.0f;  // out of float range
    return static_cast<float>(x);
}

float scale_degree_to_hz(const SynthEngine& e, int channel, int64_t degree) {
    const std::vector<int32_t>& offsets = e.channels[channel].scale_intervals;
    const int64_t n = static_cast<int64_t>(offsets.size());
    if (n == 0) return 440.0f;
    // This is floor division: with 7 offsets, degree -1 gives octave (-1-7+1)/7 = -1 and index 6,
    // the scale's top note an octave down; degree 7 gives octave 1 and index 0.
    const int64_t octave = degree >= 0 ? degree / n : (degree - n + 1) / n;
    const int64_t index = ((degree % n) + n) % n;
    return midi_to_hz(offsets[index] + e.channels[channel].scale_root + 12 * octave);
}

const std::vector<int32_t>* find_scale(std::string_view name) {
    const auto& table = scale_table();
    const auto it = table.find(std::string(name));
    // The pointer stays valid because the table never changes after it is built.
    return it == table.end() ? nullptr : &it->second;
}

int32_t wave_name_to_type(std::string_view text) {
    static const char* const kNames[] = {"SINE", "SQUARE", "SAW", "TRIANGLE", "NOISE", "SAMPLE"};
    // The position in kNames is the returned type; the match is case-sensitive and any unknown
    // name falls back to WAVE_SINE.
    for (int32_t i = 0; i < 6; ++i)
        if (text == kNames[i]) return i;
    return WAVE_SINE;
}

int32_t synth_random(SynthEngine& e) {
    // A linear congruential step that wraps in unsigned arithmetic; bits 16 to 30 give a result
    // from 0 to 32767.
    e.noise_state = e.noise_state * 214013u + 2531011u;
    return static_cast<int32_t>((e.noise_state >> 16) & 32767u);
}

float polyblep(float t, float dt) {
    // Within one phase step dt of the wrap, this returns a correction that smooths the jump (-1 at
    // t=0, rising toward 1 as t nears 1); elsewhere it returns 0.
    if (t < dt) {
        const float x = t / dt;
        return 2 * x - x * x - 1;
    }
    if (t > 1 - dt) {
        const float x = (t - 1) / dt;
        return x * x + 2 * x + 1;
    }
    return 0;
}

float oscillator(SynthEngine& e, int32_t wave, float p, float dt) {
    auto reduced = [p] {
        float t = std::fmod(p, 1.0f);
        // Negative phases wrap too: p = -0.25 gives 0.75.
        if (t < 0) t += 1.0f;
        return t;
    };
    switch (wave) {
        case WAVE_SINE:
            return std::sin(kTwoPi * p);
        case WAVE_SQUARE: {
            const float t = reduced();
            float v = t < 0.5f ? 1.0f : -1.0f;
            // One correction handles the rising jump at t=0 and the other handles the falling jump
            // at t=0.5, with that phase shifted by half a cycle.
            return v + polyblep(t, dt) - polyblep(std::fmod(t + 0.5f, 1.0f), dt);
        }
        case WAVE_SAW: {
            const float t = reduced();
            return 2 * t - 1 - polyblep(t, dt);
        }
        case WAVE_TRIANGLE:
            return 2 * std::fabs(2 * reduced() - 1) - 1;
        case WAVE_NOISE:
            // Maps 0..32767 onto -1..1.
            return static_cast<float>(synth_random(e)) * 6.103702e-05f - 1;
        default:
            // Any other wave number is silent.
            return 0;
    }
}

}  // namespace zvb
