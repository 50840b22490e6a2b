// The master mix: after the sequencer step, every frame sums the sounding voices and
// sample slots, normalises by the number of sources, and runs the master chain of
// delay, distortion, reverb and compressor. Also the engine's line sizing (SOUND.INIT)
// and SOUND.RESET's changes, which are plain state.
#include <algorithm>
#include <cmath>

#include "sound/synth_engine.h"

namespace zvb {

namespace {

constexpr int kCombLengths[4] = {1687, 1601, 2053, 2251};
constexpr int kAllpassLengths[2] = {225, 341};
constexpr int kStereoSpread = 23;  // each right line is this much longer than its left partner

// A feedback loop that gives back 1 or more of its sound on each pass grows without end,
// to the limits of a float, whatever the program does afterwards; below 1 every tail
// dies away. The reverb's room acts within kMaxReverbRoom either way. The echo repeats
// what it is sent whole, so a held note in time with it piles up to 1 / (1 - feedback)
// of what is sent: at 0.9 and the default mix, its return stays within 3 times that.
constexpr float kMaxEchoFeedback = 0.9f;

// What the effects may keep: a value that is not finite would stay in their state for ever.
inline float keepable(float x) { return std::isfinite(x) ? x : 0.0f; }

// One comb, its room and damping already within their stable ranges (reverb_process).
float comb_step(CombFilter& c, float x, float room, float damping) {
    const float o = c.line[c.pos];
    c.store = keepable(o * (1 - damping) + c.store * damping);
    c.line[c.pos] = keepable(x + c.store * room);
    c.pos = (c.pos + 1) % static_cast<int32_t>(c.line.size());
    return o;
}

float allpass_step(AllpassFilter& a, float x) {
    const float o = a.line[a.pos];
    const float w = keepable(x + 0.5f * o);
    a.line[a.pos] = w;
    a.pos = (a.pos + 1) % static_cast<int32_t>(a.line.size());
    return o - 0.5f * w;
}

// A slot that stops by itself is no longer the music's: MUSIC.STOP and MUSIC.PLAY
// must not stop whatever sound effect takes the slot next.
void stop_slot(SynthEngine& e, int s) {
    e.slots[s].active = false;
    if (e.music_slot == s) e.music_slot = -1;
}

// The samples slot s plays in a render call, looked up once for the call (slots and
// samples change only between calls, under the engine lock): null when it plays none,
// and a slot whose sample is gone stops.
const std::vector<float>* slot_samples(SynthEngine& e, int s) {
    const SampleSlot& slot = e.slots[s];
    if (!slot.active || slot.sample_id < 0) return nullptr;
    const auto it = e.samples.find(slot.sample_id);
    if (it == e.samples.end()) {
        stop_slot(e, s);
        return nullptr;
    }
    return &it->second.data;
}

// One frame of slot s, playing `data`, into the dry sum; false when the slot yields
// nothing. A looping slot goes on from its first frame in the frame after its last,
// without a gap.
bool step_slot(SynthEngine& e, int s, const std::vector<float>& data, StereoFrame& out) {
    SampleSlot& slot = e.slots[s];
    if (!slot.active) return false;  // it stopped earlier in this call
    if (slot.position + 1 >= data.size()) {
        if (!slot.loop) {
            stop_slot(e, s);
            return false;
        }
        if (data.size() < 2) return false;  // nothing to loop
        slot.position = 0;
    }
    out = {data[slot.position], data[slot.position + 1]};
    slot.position += 2;
    return true;
}

void delay_step(SynthEngine& e, float send_l, float send_r, float& L, float& R) {
    const int64_t n = static_cast<int64_t>(e.delay_line.size());
    const int64_t w = e.delay_write;
    // The read distance in floats, from one frame (a time of a frame or less, 0 and
    // negative ones included, is the shortest echo, not one of the whole line) to the
    // line less one frame.
    const float frames = std::floor(e.delay_time * static_cast<float>(kSynthRate));
    int64_t d = 2;
    if (frames > 1) d = frames >= static_cast<float>(n) ? n : 2 * static_cast<int64_t>(frames);
    d = std::min(d, n - 2);
    const int64_t r = (w - d + n) % n;
    const float rl = e.delay_line[r];
    const float rr = e.delay_line[r + 1 < n ? r + 1 : 0];
    const float feedback = std::clamp(e.delay_feedback, -kMaxEchoFeedback, kMaxEchoFeedback);
    e.delay_line[w] = keepable(rl * feedback + send_l);
    e.delay_line[(w + 1) % n] = keepable(rr * feedback + send_r);
    e.delay_write = static_cast<int32_t>((w + 2) % n);
    L += rl * e.delay_mix;
    R += rr * e.delay_mix;
}

// The follower's coefficient for a time in ms, exp(-1000 / (44100 x ms)); a time of 0
// or less follows at once (a coefficient above 1 would grow the follower without end).
float follower_coefficient(float ms) { return ms > 0 ? std::exp(-0.022675736f / ms) : 0.0f; }

// The compressor's follower coefficients for its attack and release, made once per
// render call: SOUND.COMPRESSOR changes the times only between calls.
struct Follower {
    float attack, release;
};

void compress(SynthEngine& e, const Follower& f, float& L, float& R) {
    const float peak = std::max(std::fabs(L), std::fabs(R));
    const float ca = f.attack, cr = f.release;
    const float env = peak > e.comp_env ? (1 - ca) * peak + ca * e.comp_env : (1 - cr) * peak + cr * e.comp_env;
    e.comp_env = keepable(env);
    float gain = e.comp_makeup;
    if (e.comp_env > e.comp_threshold && e.comp_env > 0.0001f) {
        const float x = std::log10(e.comp_env / e.comp_threshold);
        gain = std::pow(10.0f, x / e.comp_ratio - x) * e.comp_makeup;
    }
    L = std::clamp(L * gain, -1.0f, 1.0f);
    R = std::clamp(R * gain, -1.0f, 1.0f);
}

}  // namespace

void synth_engine_size_lines(SynthEngine& e) {
    ReverbState& r = e.reverb;
    for (int i = 0; i < 4; ++i) {
        r.comb_l[i].line.resize(kCombLengths[i]);
        r.comb_r[i].line.resize(kCombLengths[i] + kStereoSpread);
    }
    for (CombFilter* c : {&r.comb_l[0], &r.comb_l[1], &r.comb_l[2], &r.comb_l[3], &r.comb_r[0], &r.comb_r[1],
                          &r.comb_r[2], &r.comb_r[3]}) {
        c->pos = 0;
        c->store = 0;
    }
    for (int i = 0; i < 2; ++i) {
        r.allpass_l[i].line.resize(kAllpassLengths[i]);
        r.allpass_r[i].line.resize(kAllpassLengths[i] + kStereoSpread);
        r.allpass_l[i].pos = 0;
        r.allpass_r[i].pos = 0;
    }
    e.delay_line.resize(kDelayFloats);
    e.capture.resize(kCaptureFloats);
}

void synth_clear_reverb(ReverbState& r) {
    for (std::array<CombFilter, 4>* side : {&r.comb_l, &r.comb_r})
        for (CombFilter& c : *side) {
            std::fill(c.line.begin(), c.line.end(), 0.0f);
            c.store = 0;
        }
    for (std::array<AllpassFilter, 2>* side : {&r.allpass_l, &r.allpass_r})
        for (AllpassFilter& a : *side) std::fill(a.line.begin(), a.line.end(), 0.0f);
}

void synth_clear_delay(SynthEngine& e) { std::fill(e.delay_line.begin(), e.delay_line.end(), 0.0f); }

// Silence from here on: no voice, slot or track sounds, and nothing of the sound before
// colours the next: the echo's and reverb's lines are emptied, the compressor's level
// follower starts from silence (else a loud mix before held the next sound down for
// seconds), and the sidechains read no level from before. The slots no longer hold the
// music either.
void synth_engine_reset(SynthEngine& e) {
    for (SynthVoice& v : e.voices) v.env_state = ENV_OFF;
    for (SampleSlot& s : e.slots) s.active = false;
    e.music_slot = -1;
    for (SynthTrack& t : e.tracks) {
        t.events.clear();
        t.last_voice = -1;
        t.linear = false;
        t.loop = false;
        t.position = 0;
        t.length = 1.0;
    }
    e.cycle_pos = 0;
    e.drive = 0;
    e.delay_on = false;
    e.comp_on = false;
    e.comp_env = 0;
    e.channel_peaks.fill(0.0f);
    e.reverb.mix = 0;
    synth_clear_delay(e);
    synth_clear_reverb(e.reverb);
    for (SynthChannel& ch : e.channels) ch = SynthChannel{};
}

StereoFrame reverb_process(ReverbState& r, float x) {
    // Damping outside 0..1 gives the combs' low-pass a gain above 1 at some frequency,
    // and with it a loop gain above 1 there.
    const float room = std::clamp(r.room, -kMaxReverbRoom, kMaxReverbRoom);
    const float damping = std::clamp(r.damping, 0.0f, 1.0f);
    float l = 0, rr = 0;
    for (int i = 0; i < 4; ++i) {
        l += comb_step(r.comb_l[i], x, room, damping);
        rr += comb_step(r.comb_r[i], x, room, damping);
    }
    l *= 0.25f;
    rr *= 0.25f;
    for (AllpassFilter& a : r.allpass_l) l = allpass_step(a, l);
    for (AllpassFilter& a : r.allpass_r) rr = allpass_step(a, rr);
    // Width spreads the two sides from mono (0) to apart (1), or swapped (-1); beyond,
    // one side would be taken from the other and the return grow with the number.
    const float width = std::clamp(r.width, -1.0f, 1.0f);
    const float wet1 = (width + 1) * 0.5f;
    const float wet2 = (1 - width) * 0.5f;
    return {wet1 * l + wet2 * rr, wet1 * rr + wet2 * l};
}

void synth_render(SynthEngine& e, float* out, int frames) {
    sequencer_step(e, frames);
    const Follower follower{follower_coefficient(e.comp_attack_ms), follower_coefficient(e.comp_release_ms)};
    std::array<const std::vector<float>*, kSlotCount> slot_data;
    for (int i = 0; i < kSlotCount; ++i) slot_data[i] = slot_samples(e, i);
    for (int f = 0; f < frames; ++f) {
        float L = 0, R = 0, rev_l = 0, rev_r = 0, del_l = 0, del_r = 0;
        int active = 0;
        std::array<float, kChannelCount> peaks{};
        for (SynthVoice& v : e.voices) {
            if (v.env_state == ENV_OFF || v.channel < 0) continue;
            const StereoFrame s = render_voice(e, v);
            const SynthChannel& ch = e.channels[v.channel];
            L += s.l;
            R += s.r;
            rev_l += s.l * ch.reverb_send;
            rev_r += s.r * ch.reverb_send;
            del_l += s.l * ch.delay_send;
            del_r += s.r * ch.delay_send;
            peaks[v.channel] = std::max(peaks[v.channel], std::max(std::fabs(s.l), std::fabs(s.r)));
            ++active;
        }
        for (int i = 0; i < kSlotCount; ++i) {
            StereoFrame s;
            if (!slot_data[i] || !step_slot(e, i, *slot_data[i], s)) continue;
            L += s.l;
            R += s.r;
            ++active;
        }
        if (active > 1) {
            const float g = 1.0f / std::sqrt(static_cast<float>(active));
            L *= g;
            R *= g;
        }
        e.channel_peaks = peaks;
        if (e.delay_on && e.delay_line.size() >= 2) delay_step(e, del_l, del_r, L, R);
        if (e.drive > 0) {
            L = std::tanh((1 + e.drive) * L);
            R = std::tanh((1 + e.drive) * R);
        }
        if (e.reverb.mix > 0 && !e.reverb.comb_l[0].line.empty()) {
            const StereoFrame w = reverb_process(e.reverb, (rev_l + rev_r) * 0.5f);
            L += w.l * e.reverb.mix * 0.2f;
            R += w.r * e.reverb.mix * 0.2f;
        }
        if (e.comp_on) compress(e, follower, L, R);
        out[2 * f] = keepable(L);
        out[2 * f + 1] = keepable(R);
    }
}

}  // namespace zvb
