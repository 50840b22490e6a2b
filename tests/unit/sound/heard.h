// Rendered sound measured as a listener hears it: notes counted by their onsets and
// levels, and pitch by zero crossings. Plain functions over mono samples, shared by
// the tests of the engine and those of the device's output.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace zvb::test {

// Every other value of interleaved stereo: the left channel.
inline std::vector<float> left_of(const std::vector<float>& stereo) {
    std::vector<float> left;
    for (size_t i = 0; i < stereo.size(); i += 2) left.push_back(stereo[i]);
    return left;
}

// The notes heard in `mono` when every note is the same short pluck that ends by
// itself before the next one starts. A pluck begins where sound follows at least 10
// silent frames; plucks begun at the same frame (in one block of the sequencer) are
// in phase, so n of them sound sqrt(n) times as loud as one, whose peak over its first
// 130 frames is `one`.
inline int plucks_heard(const std::vector<float>& mono, float one) {
    constexpr size_t kQuiet = 10, kOnsetSpan = 130;
    constexpr float kSilence = 1e-4f;
    int notes = 0;
    size_t silent = kQuiet;
    for (size_t i = 0; i < mono.size(); ++i) {
        if (std::fabs(mono[i]) <= kSilence) {
            ++silent;
            continue;
        }
        if (silent >= kQuiet) {
            float peak = 0;
            for (size_t j = i; j < mono.size() && j < i + kOnsetSpan; ++j) peak = std::max(peak, std::fabs(mono[j]));
            notes += static_cast<int>(std::lround(std::pow(peak / one, 2.0f)));
        }
        silent = 0;
    }
    return notes;
}

// The frequency in Hz of frames `from` to `to` of `mono` (44100 a second), from the
// first and the last rising zero crossing between them: exact to a frame over the span.
inline double crossing_hz(const std::vector<float>& mono, size_t from, size_t to) {
    size_t first = 0, last = 0;
    int cycles = -1;
    for (size_t i = from + 1; i < to && i < mono.size(); ++i)
        if (mono[i - 1] < 0 && mono[i] >= 0) {
            if (cycles < 0) first = i;
            last = i;
            ++cycles;
        }
    return cycles > 0 ? cycles * 44100.0 / static_cast<double>(last - first) : 0.0;
}

inline double cents(double hz, double wanted) { return 1200.0 * std::log2(hz / wanted); }

}  // namespace zvb::test
