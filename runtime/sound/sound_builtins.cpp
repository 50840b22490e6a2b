// The synthesizer's builtins: parameters, notes, patterns, the offline render and the
// inspection builtins. Sample and PCM builtins are in sound_samples.cpp, the life
// cycle in sound_streams.cpp; their rows in media_rows/sound.def.
//
// Policy for odd input: a channel outside 0..7 changes nothing; a number that is not
// finite as a float changes nothing (the call is dropped whole), so no single bad
// value can silence the engine; nothing else is limited unless a row says so.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "sound/sound_bodies.h"
#include "sound/sound_layer.h"

namespace zvb {

namespace {

// The float arguments from `first` on, each finite as a float; false when one is not.
bool finite_floats(const Args& a, size_t first, float* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = arg_float(a, first + i);
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// ---- channel parameters: channel, then floats into the row's fields.
using ChannelField = float SynthChannel::*;
struct ChannelParams {
    const char* name;
    std::initializer_list<ChannelField> fields;
};
const ChannelParams kChannelParams[] = {
    {"SOUND.GAIN", {&SynthChannel::gain}},
    {"SOUND.PAN", {&SynthChannel::pan}},
    {"SOUND.FILTER", {&SynthChannel::cutoff}},
    {"SOUND.EQ", {&SynthChannel::eq_low, &SynthChannel::eq_mid, &SynthChannel::eq_high}},
    {"SOUND.LFO", {&SynthChannel::lfo_rate, &SynthChannel::lfo_depth}},
    {"SOUND.FM", {&SynthChannel::fm_index, &SynthChannel::fm_ratio}},
    {"SOUND.BITCRUSH", {&SynthChannel::crush_bits, &SynthChannel::crush_rate}},
    {"SOUND.RINGMOD", {&SynthChannel::ring_rate, &SynthChannel::ring_mix}},
    {"SOUND.REVERBSEND", {&SynthChannel::reverb_send}},
    {"SOUND.DELAYSEND", {&SynthChannel::delay_send}},
    {"SOUND.VOICE", {&SynthChannel::attack, &SynthChannel::decay, &SynthChannel::sustain, &SynthChannel::release}},
    {"SOUND.UNISON", {&SynthChannel::unison_detune, &SynthChannel::unison_width}},
    {"SOUND.SIDECHAIN", {&SynthChannel::sidechain_amount}},
};

}  // namespace

Value sound_channel_param_body(VM&, Args a) {
    const std::string_view name = a.name();
    const ChannelParams* row = nullptr;
    for (const ChannelParams& p : kChannelParams)
        if (name == p.name) row = &p;
    const int32_t c = arg_index(a, 0);
    if (!row || !valid_channel(c)) return value_none();
    // SOUND.VOICE, SOUND.UNISON and SOUND.SIDECHAIN have one argument before their floats.
    const bool voice = name == "SOUND.VOICE", unison = name == "SOUND.UNISON", side = name == "SOUND.SIDECHAIN";
    const size_t first = voice || unison || side ? 2 : 1;
    float values[4];
    if (!finite_floats(a, first, values, row->fields.size())) return value_none();
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    SynthChannel& ch = e.channels[c];
    size_t i = 0;
    for (const ChannelField f : row->fields) ch.*f = values[i++];
    if (voice) ch.wave = wave_name_to_type(ascii_upper(a.str(1)));
    if (unison) ch.unison_voices = static_cast<int32_t>(std::clamp<int64_t>(a.integer(1), 1, kMaxUnison));
    if (side) ch.sidechain_source = arg_index(a, 1);
    return value_none();
}

// ---- master parameters.
Value sound_master_param_body(VM&, Args a) {
    const std::string_view name = a.name();
    SynthEngine& e = synth_engine();
    float v[5];
    if (name == "SOUND.BPM") {
        if (!finite_floats(a, 0, v, 1)) return value_none();
        EngineLock lock(e);
        e.bpm = std::max(v[0], 0.0f);  // 0 stops the sequencer's clocks; below it they would run back
    } else if (name == "SOUND.DELAY") {
        if (!finite_floats(a, 1, v, 3)) return value_none();
        const bool on = value_truthy(a[0]);
        EngineLock lock(e);
        if (on && !e.delay_on) synth_clear_delay(e);  // no echo of the sound before it was off
        e.delay_on = on;
        e.delay_time = v[0] * 0.001f;
        e.delay_feedback = v[1];
        e.delay_mix = v[2];
    } else if (name == "SOUND.REVERB") {
        if (!finite_floats(a, 0, v, 4)) return value_none();
        EngineLock lock(e);
        if (v[3] > 0 && !(e.reverb.mix > 0)) synth_clear_reverb(e.reverb);  // on again: empty, as the echo
        e.reverb.room = std::min(v[0], kMaxReverbRoom);
        e.reverb.damping = v[1];
        e.reverb.width = v[2];
        e.reverb.mix = v[3];
    } else if (name == "SOUND.COMPRESSOR") {
        if (!finite_floats(a, 0, v, 5)) return value_none();
        EngineLock lock(e);
        e.comp_threshold = v[0];
        e.comp_ratio = v[1];
        e.comp_attack_ms = v[2];
        e.comp_release_ms = v[3];
        e.comp_makeup = v[4];
        e.comp_on = true;
    } else if (name == "SOUND.DISTORTION") {
        if (!finite_floats(a, 0, v, 1)) return value_none();
        EngineLock lock(e);
        e.drive = v[0];
    }
    return value_none();
}

Value sound_scale_body(VM&, Args a) {
    const int32_t c = arg_index(a, 0);
    if (!valid_channel(c)) return value_none();
    const int32_t root = note_name_to_midi(ascii_upper(a.display(1)));
    const std::vector<int32_t>* scale = find_scale(ascii_upper(a.display(2)));
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    if (root >= 0) e.channels[c].scale_root = root;
    if (scale) e.channels[c].scale_intervals = *scale;
    return value_none();
}

// ---- voices.
Value sound_play_body(VM&, Args a) {
    SynthEngine& e = synth_engine();
    if (!e.initialised) return value_none();
    const int32_t c = arg_index(a, 0);
    if (!valid_channel(c)) return value_none();
    const float f = a[1].type == ValueType::STRING ? note_to_hz(a.str(1)) : arg_float(a, 1);
    if (!(f > 0) || !std::isfinite(f)) return value_none();
    EngineLock lock(e);
    const int v = synth_alloc_voice(e, c);
    if (v >= 0) start_note(e, v, c, f);
    return value_none();
}

// SOUND.RELEASE and SOUND.STOP: every sounding voice of the channel fades or stops.
Value sound_release_stop_body(VM&, Args a) {
    synth_require_init("SOUND");
    const int32_t c = arg_index(a, 0);
    const bool stop = std::string_view(a.name()) == "SOUND.STOP";
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    for (SynthVoice& v : e.voices)
        if (v.channel == c && v.env_state != ENV_OFF) v.env_state = stop ? ENV_OFF : ENV_RELEASE;
    return value_none();
}

// ---- patterns.
Value sound_seq_body(VM&, Args a) {
    const int32_t t = arg_index(a, 0);
    if (t < 0 || t >= kTrackCount) return value_none();
    synth_require_init("SOUND");
    // Read before the engine lock is taken, so the device plays on meanwhile; the
    // track's old events are given back after it is released.
    std::vector<PatternEvent> events;
    parse_pattern(a.str(1), events, 0.0, 1.0);
    const std::string wave = ascii_upper(a.str(2));
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    if (wave != "VOICE") e.channels[t].wave = wave_name_to_type(wave);
    load_pattern_track(e, t, events);
    return value_none();
}

Value sound_note_body(VM&, Args a) {
    synth_require_init("SOUND");
    const bool loop = a.has(1) && value_truthy(a[1]);
    const bool debug = a.has(2) && value_truthy(a[2]);
    std::vector<PatternPart> parts = read_pattern_program(a.str(0), kTrackCount);  // outside the lock, as SOUND.SEQ
    SynthEngine& e = synth_engine();
    // The listing is made under the lock (the audio thread removes the events of a track
    // that has ended) and written once it is released: standard error may be slow to
    // take it, and the device would wait meanwhile.
    std::string listing;
    {
        EngineLock lock(e);
        load_pattern_program(e, parts, 0, loop);
        if (debug)
            for (int t = 0; t < kTrackCount; ++t) {
                const SynthTrack& track = e.tracks[t];
                if (track.events.empty()) continue;
                char line[160];  // the numbers of a line: lengths and times stay far below 10^100
                std::snprintf(line, sizeof line, "Track %d: %d events, length=%.2f, linear=%d, loop=%d\n", t,
                              static_cast<int>(track.events.size()), track.length, track.linear ? 1 : 0,
                              track.loop ? 1 : 0);
                listing += line;
                for (const PatternEvent& ev : track.events) {
                    std::snprintf(line, sizeof line, "  phase=%.6f dur=%.6f note=", ev.start, ev.duration);
                    listing.append(line).append(ev.note.c_str()).push_back('\n');
                }
            }
    }
    std::fwrite(listing.data(), 1, listing.size(), stderr);
    return value_none();
}

// ---- rendering and inspection.
static Value floats_array(const float* data, size_t n) {
    std::vector<Value> items;
    items.reserve(n);
    for (size_t i = 0; i < n; ++i) items.push_back(value_from_double(data[i]));
    return value_new_array(std::move(items));
}

// 25 minutes of sound, 2^27 numbers: more than a piece of music, and already gigabytes
// as an array. A longer render is refused rather than cut short.
constexpr int64_t kMaxRenderFrames = int64_t{1} << 26;

Value sound_render_body(VM&, Args a) {
    const int64_t frames = a.integer(0);
    SynthEngine& e = synth_engine();
    // A number past every integer (up to infinity) asks for more than the bound too.
    const bool past = frames > kMaxRenderFrames || (frames == INT64_MIN && a.num(0) > 0);
    if ((frames <= 0 && !past) || !e.initialised) return value_new_array();
    if (past)
        raise_sound("SOUND.RENDER: at most " + std::to_string(kMaxRenderFrames) + " frames in one call");
    const int n = static_cast<int>(frames);
    std::vector<float> buffer(2 * static_cast<size_t>(n), 0.0f);
    {
        EngineLock lock(e);
        synth_render(e, buffer.data(), n);
    }
    return floats_array(buffer.data(), buffer.size());
}

Value sound_get_wave_body(VM&, Args a) {
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    const std::vector<float>& src =
        std::string_view(a.name()) == "SOUND.GET_WAVE" ? e.capture : e.bus_capture[a.integer(0) == 0 ? 0 : 1];
    return floats_array(src.data(), src.size());
}

Value sound_stats_body(VM&, Args) {
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    const std::string text = "triggers=" + std::to_string(e.triggers) + " alloc_fail=" + std::to_string(e.alloc_fail);
    e.triggers = 0;
    e.alloc_fail = 0;
    return value_from_string(text);
}

Value sound_debug_body(VM&, Args) {
    SynthEngine& e = synth_engine();
    EngineLock lock(e);
    int64_t active = 0;
    double max_sample = 0;
    for (SynthVoice& v : e.voices) {
        if (v.env_state == ENV_OFF) continue;
        ++active;
        if (v.channel < 0) continue;
        const StereoFrame s = render_voice(e, v);
        max_sample = std::max(max_sample, static_cast<double>(std::max(std::fabs(s.l), std::fabs(s.r))));
    }
    Value result = value_new_object();
    object_set(result.obj(), "initialized", value_from_bool(e.initialised));
    object_set(result.obj(), "stream", value_from_bool(e.synth_stream != nullptr));
    object_set(result.obj(), "active_voices", value_from_int64(active));
    object_set(result.obj(), "max_sample", value_from_double(max_sample));
    return result;
}

// What SOUND.PLAYBUFFER queued is dropped too: the reset silences all the engine plays.
Value sound_reset_body(VM&, Args) {
    SynthEngine& e = synth_engine();
    if (!e.initialised) return value_none();
    {
        EngineLock lock(e);
        synth_engine_reset(e);
    }
    if (e.pcm_stream) {
        SDL_LockAudioStream(e.pcm_stream);
        pcm_feed_restart(e.pcm_feed, e.pcm_channels, e.pcm_rate);
        SDL_ClearAudioStream(e.pcm_stream);
        SDL_UnlockAudioStream(e.pcm_stream);
    }
    return value_none();
}

}  // namespace zvb
