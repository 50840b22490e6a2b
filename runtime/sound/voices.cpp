// The voice pool: taking a voice for a note, starting the note, and the per-voice
// signal chain that renders one stereo frame (source, sidechain, low-pass, ring
// modulator, bit crusher, EQ, envelope, gain and pan).
//
// Every phase is kept in [0, 1) after each step: the output is periodic in the phase,
// and a float that grows over a held note loses the precision its pitch needs.
#include <algorithm>
#include <cmath>

#include "sound/synth_engine.h"

namespace zvb {

namespace {

constexpr float kInvTwoPi = 0.15915494f;
constexpr float kMinStageTime = 0.001f;
constexpr float kEqLowCoeff = 0.03439389f;    // one pole at 250 Hz
constexpr float kEqSplitCoeff = 0.29943907f;  // one pole at 3000 Hz
constexpr float kFilterOffHz = 19999.0f;
constexpr float kCrushOffBits = 15.9f;
constexpr float kMinCrushBits = 1.0f;
constexpr float kSilentSustain = 0.0001f;

// Whether a SAMPLE voice whose read position has left its sample (0 to `frames`) goes
// on: a looping one from where it ran past (or its start, when the position is not a
// number), as long as the sample has a frame; otherwise it ends (env_state 0).
bool sample_wraps(SynthVoice& v, double frames) {
    if (!v.sample_loop || !(frames > 0)) {
        v.env_state = ENV_OFF;
        return false;
    }
    v.sample_pos = v.sample_pos >= 0.0 && std::isfinite(v.sample_pos) ? std::fmod(v.sample_pos, frames) : 0.0;
    return true;
}

// The sample source of a SAMPLE voice. A position that is negative or not a number
// (vibrato deeper than the pitch, a negative note frequency) counts as the sample's
// end, so the voice never reads before its data. The position is checked before it is
// read as well as after it moves: SFX.LOAD may have replaced the sample by a shorter
// one (or an empty one) since the last frame, and such a voice ends, or loops the new
// sample, as at any end (else it stayed active and silent, its share of the mix taken
// from every other sound).
//
// The pitch is the position's average speed, so the position keeps every fraction it
// gains: it is a double (a float's steps, a 64th of a frame 3 s into a sample, put a
// note a semitone up 5 cents out), and a loop goes on by what it ran past its end
// (back to 0 instead, a 100-frame cycle played at C6 was 39 cents flat).
StereoFrame sample_source(SynthEngine& e, SynthVoice& v, const SynthChannel& ch, float f) {
    const auto it = e.samples.find(v.sample_id);
    if (it == e.samples.end()) return {0, 0};
    const std::vector<float>& data = it->second.data;
    const size_t n = data.size();
    const double frames = static_cast<double>(n / 2);
    const auto inside = [&] { return v.sample_pos >= 0.0 && v.sample_pos < frames; };
    if (!inside() && !sample_wraps(v, frames)) return {0, 0};
    const size_t k = static_cast<size_t>(v.sample_pos);
    const float l = data[2 * k];
    const float r = 2 * k + 1 < n ? data[2 * k + 1] : l;
    v.sample_pos += static_cast<double>(f / ch.sample_root_hz);
    if (!inside()) sample_wraps(v, frames);  // this frame still sounds
    return {l, r};
}

StereoFrame unison_source(SynthEngine& e, SynthVoice& v, const SynthChannel& ch, float f, float m) {
    const int n = std::min(ch.unison_voices, kMaxUnison);
    const float g = 1.0f / std::sqrt(static_cast<float>(n));
    // The copies spread from the middle (0) to both sides (1), or mirrored (-1); beyond,
    // a copy's share of a side would leave 0..1 and the spread act as a gain.
    const float width = std::clamp(ch.unison_width, -1.0f, 1.0f);
    StereoFrame out{0, 0};
    for (int k = 0; k < n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n - 1) - 0.5f;
        const float inc = f * (kFrameTime + t * ch.unison_detune * 2.2675738e-06f);
        v.unison_phase[k] = wrap_phase(v.unison_phase[k] + inc);
        const float s = oscillator(e, ch.wave, v.unison_phase[k] + m, inc);
        const float p = t * width + 0.5f;
        out.l += (1 - p) * s * g;
        out.r += p * s * g;
    }
    return out;
}

// One three-band EQ side: splits at 250 and 3000 Hz and weighs the bands.
float eq_side(float x, float& low_state, float& split_state, const SynthChannel& ch) {
    const float lo = low_state + (x - low_state) * kEqLowCoeff;
    low_state = lo;
    const float sp = split_state + (x - split_state) * kEqSplitCoeff;
    split_state = sp;
    const float high = x - sp;
    const float mid = (x - lo) - high;
    return lo * ch.eq_low + mid * ch.eq_mid + high * ch.eq_high;
}

void step_envelope(SynthVoice& v) {
    switch (v.env_state) {
        case ENV_ATTACK:
            v.env_level += kFrameTime / std::max(v.attack, kMinStageTime);
            if (v.env_level >= 1.0f) {
                v.env_level = 1.0f;
                v.env_state = ENV_DECAY;
            }
            break;
        case ENV_DECAY:
            v.env_level -= kFrameTime / std::max(v.decay, kMinStageTime);
            if (!(v.env_level > v.sustain)) {
                v.env_level = v.sustain;
                v.env_state = v.sustain > kSilentSustain ? ENV_SUSTAIN : ENV_OFF;
            }
            break;
        case ENV_RELEASE:
            v.env_level -= kFrameTime / std::max(v.release, kMinStageTime);
            if (!(v.env_level > 0.0f)) {
                v.env_level = 0;
                v.env_state = ENV_OFF;
            }
            break;
        default:
            break;
    }
}

}  // namespace

int synth_alloc_voice(SynthEngine& e, int channel) {
    int chosen = -1;
    for (int i = 0; i < kVoiceCount && chosen < 0; ++i)
        if (e.voices[i].env_state == ENV_OFF) chosen = i;
    if (chosen < 0) {
        float best = 999.0f;
        for (int i = 0; i < kVoiceCount; ++i)
            if (e.voices[i].env_state == ENV_RELEASE && e.voices[i].env_level < best) {
                best = e.voices[i].env_level;
                chosen = i;
            }
    }
    if (chosen < 0) return -1;
    e.voices[chosen] = SynthVoice{};
    e.voices[chosen].channel = channel;
    return chosen;
}

void start_note(SynthEngine& e, int voice, int channel, float freq) {
    SynthVoice& v = e.voices[voice];
    const SynthChannel& ch = e.channels[channel];
    v.freq = freq;
    v.attack = ch.attack;
    v.decay = ch.decay;
    v.sustain = ch.sustain;
    v.release = ch.release;
    v.env_state = ENV_ATTACK;
    v.env_level = 0;
    if (ch.wave == WAVE_SAMPLE) {
        v.sample_id = ch.sample_id;
        v.sample_loop = ch.sample_loop;
        v.sample_pos = 0;
    }
}

StereoFrame render_voice(SynthEngine& e, SynthVoice& v) {
    const SynthChannel& ch = e.channels[v.channel];
    float f = v.freq;
    if (ch.lfo_rate > 0 && ch.lfo_depth > 0) {
        f += std::sin(kTwoPi * v.lfo_phase) * ch.lfo_depth;
        v.lfo_phase = wrap_phase(v.lfo_phase + ch.lfo_rate * kFrameTime);
    }
    float m = 0;
    if (ch.fm_index > 0) {
        m = std::sin(kTwoPi * v.fm_phase) * ch.fm_index * kInvTwoPi;
        v.fm_phase = wrap_phase(v.fm_phase + f * ch.fm_ratio * kFrameTime);
    }

    StereoFrame s;
    if (ch.wave == WAVE_SAMPLE && v.sample_id >= 0) {
        s = sample_source(e, v, ch, f);
    } else if (ch.unison_voices > 1) {
        s = unison_source(e, v, ch, f, m);
    } else {
        const float inc = f * kFrameTime;
        v.phase = wrap_phase(v.phase + inc);
        const float x = oscillator(e, ch.wave, v.phase + m, inc);
        s = {x, x};
    }
    float L = s.l, R = s.r;

    if (ch.sidechain_source >= 0 && ch.sidechain_source < kChannelCount) {
        // Ducking only lowers the level, to silence at most: a factor beyond 0..1 would
        // turn a channel that ducks itself (or two that duck each other) into a loop
        // that grows from frame to frame.
        const float d = std::clamp(1 - e.channel_peaks[ch.sidechain_source] * ch.sidechain_amount, 0.0f, 1.0f);
        L *= d;
        R *= d;
    }
    if (ch.cutoff < kFilterOffHz) {
        // A cutoff of 0 Hz or less passes nothing; a negative one would make the pole's
        // coefficient leave 0..1, where the filter grows without end.
        const float a = ch.cutoff > 0 ? kFrameTime / (kInvTwoPi / ch.cutoff + kFrameTime) : 0.0f;
        v.lp_l += a * (L - v.lp_l);
        v.lp_r += a * (R - v.lp_r);
        L = v.lp_l;
        R = v.lp_r;
    }
    if (ch.ring_rate > 0 && ch.ring_mix > 0) {
        const float rs = std::sin(kTwoPi * v.ring_phase);
        v.ring_phase = wrap_phase(v.ring_phase + ch.ring_rate * kFrameTime);
        L = L * rs * ch.ring_mix + L * (1 - ch.ring_mix);
        R = R * rs * ch.ring_mix + R * (1 - ch.ring_mix);
    }
    if (ch.crush_bits < kCrushOffBits) {
        // One bit at the coarsest: below it a step would be larger than the signal, and
        // a negative count of bits multiplies the sound by 2 to its size.
        const float q = std::pow(2.0f, std::max(ch.crush_bits, kMinCrushBits));
        v.crush_count += ch.crush_rate;
        if (v.crush_count >= 1.0f) {
            v.crush_count -= 1.0f;
            v.crush_hold_l = std::floor(L * q) * (1 / q);
            v.crush_hold_r = std::floor(R * q) * (1 / q);
        }
        L = v.crush_hold_l;
        R = v.crush_hold_r;
    }
    if (ch.eq_low != 1.0f || ch.eq_mid != 1.0f || ch.eq_high != 1.0f) {
        L = eq_side(L, v.eq_low_l, v.eq_split_l, ch);
        R = eq_side(R, v.eq_low_r, v.eq_split_r, ch);
    }
    step_envelope(v);
    StereoFrame out{v.env_level * L * ch.gain * 2 * (1 - ch.pan), v.env_level * R * ch.gain * 2 * ch.pan};
    if (!std::isfinite(out.l) || !std::isfinite(out.r)) {
        // A state that is not finite would stay so for the rest of the note.
        v.env_state = ENV_OFF;
        v.env_level = 0;
        return {0, 0};
    }
    return out;
}

}  // namespace zvb
