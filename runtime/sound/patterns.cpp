// The pattern notation and the sequencer step.
//
// A pattern is a line of space-separated steps sharing a time span evenly: a note
// text, a rest ("~" or "."), a group "[...]" that divides its step again, a
// repetition "x*n", a chance "x?p" and a chord "a,b,c". A pattern program is several
// patterns separated by top-level commas, one per track, each top-level step one
// cycle long. No text is ever rejected; malformed counts and numbers fall back to
// defaults, and note texts are resolved only when their event fires.
//
// Loads are bounded (kMaxRepeat, kMaxGroupDepth, kMaxPatternEvents in the header):
// a repetition count above the limit plays the limit, a group nested deeper than the
// limit is silent, and the events past the limit of one load are dropped.
#include <algorithm>
#include <cmath>

#include "sound/synth_engine.h"

namespace zvb {

namespace {

constexpr double kGate = 0.800000011920929;  // the float 0.8: a note sounds for 0.8 of its slot

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Splits at the spaces that stand outside brackets; empty tokens are dropped.
std::vector<std::string_view> split_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    int depth = 0;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ' ' && depth == 0) {
            if (i > begin) tokens.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    if (text.size() > begin) tokens.push_back(text.substr(begin));
    return tokens;
}

void add_event(std::vector<PatternEvent>& out, double t, double sub, std::string_view note, float probability) {
    if (out.size() >= kMaxPatternEvents) return;
    PatternEvent ev;
    ev.start = t;
    ev.duration = sub * kGate;
    ev.note = std::string(note);
    ev.probability = probability;
    out.push_back(std::move(ev));
}

void parse_at_depth(std::string_view text, std::vector<PatternEvent>& out, double start, double span, int depth);

void parse_step(std::string_view token, std::vector<PatternEvent>& out, double t, double sub, int depth) {
    if (token.size() >= 2 && token.front() == '[' && token.back() == ']') {
        if (depth < kMaxGroupDepth) parse_at_depth(token.substr(1, token.size() - 2), out, t, sub, depth + 1);
        return;
    }
    const size_t question = token.find('?');
    if (question != std::string_view::npos) {
        bool ok = false;
        const double p = read_c_double(token.substr(question + 1), ok);
        add_event(out, t, sub, token.substr(0, question), ok ? static_cast<float>(p) : 0.5f);
        return;
    }
    if (token.find(',') != std::string_view::npos) {
        size_t begin = 0;
        while (begin < token.size()) {
            const size_t comma = token.find(',', begin);
            const size_t end = comma == std::string_view::npos ? token.size() : comma;
            add_event(out, t, sub, token.substr(begin, end - begin), 1.0f);
            begin = end + 1;
        }
        return;
    }
    add_event(out, t, sub, token, 1.0f);
}

void parse_at_depth(std::string_view text, std::vector<PatternEvent>& out, double start, double span, int depth) {
    const std::vector<std::string_view> tokens = split_tokens(text);
    if (tokens.empty()) return;
    const double step = span / static_cast<double>(tokens.size());
    for (size_t i = 0; i < tokens.size() && out.size() < kMaxPatternEvents; ++i) {
        std::string_view token = trim_spaces(tokens[i]);
        if (token.empty() || token == "~" || token == ".") continue;
        // The last '*' outside brackets, unless it ends the token, gives the count.
        size_t star = std::string_view::npos;
        int level = 0;
        for (size_t k = 0; k < token.size(); ++k) {
            if (token[k] == '[') ++level;
            if (token[k] == ']') --level;
            if (token[k] == '*' && level == 0) star = k;
        }
        int64_t count = 1;
        if (star != std::string_view::npos && star + 1 < token.size()) {
            bool ok = false;
            count = read_c_integer(token.substr(star + 1), ok);
            if (!ok || count < 1) count = 1;
            if (count > kMaxRepeat) count = kMaxRepeat;
            token = token.substr(0, star);
        }
        const double token_start = start + static_cast<double>(i) * step;
        const double sub = step / static_cast<double>(count);
        for (int64_t j = 0; j < count && out.size() < kMaxPatternEvents; ++j)
            parse_step(token, out, token_start + static_cast<double>(j) * sub, sub, depth);
    }
}

// Top-level steps of a part: a group counts once.
int count_steps(std::string_view part) {
    int steps = 0, depth = 0;
    bool open = false;
    for (const char c : part) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (depth != 0) continue;
        if (c == ' ') {
            open = false;
        } else if (!open) {
            open = true;
            ++steps;
        }
    }
    return steps;
}

// Resolves an event's note text to a frequency on channel k; false when it names none.
bool event_frequency(const SynthEngine& e, int k, const std::string& note, float& hz) {
    const int32_t midi = note_name_to_midi(note);
    if (midi >= 0) {
        hz = midi_to_hz(midi);
        return true;
    }
    bool ok = false;
    int64_t degree = read_c_integer(note, ok);
    if (ok) {
        // Degrees beyond these give no audible pitch; the limit keeps the arithmetic exact.
        degree = std::max<int64_t>(-100000, std::min<int64_t>(100000, degree));
        hz = scale_degree_to_hz(e, k, degree);
    } else {
        const double x = read_c_double(note, ok);
        if (!ok) return false;
        hz = static_cast<float>(x);
    }
    return std::isfinite(hz);
}

void fire_event(SynthEngine& e, int k, PatternEvent& ev) {
    ev.fired = true;
    if (ev.probability < 1.0f) {
        const float r = static_cast<float>(synth_random(e)) * 3.0518509e-05f;
        if (r > ev.probability) return;
    }
    float hz = 0;
    if (!event_frequency(e, k, ev.note, hz)) return;
    const int v = synth_alloc_voice(e, k);
    if (v < 0) {
        ++e.alloc_fail;
        return;
    }
    ++e.triggers;
    start_note(e, v, k, hz);
    e.voices[v].timed = true;
    e.voices[v].remaining = ev.duration;
    e.tracks[k].last_voice = v;
}

}  // namespace

void parse_pattern(std::string_view text, std::vector<PatternEvent>& out, double start, double span) {
    parse_at_depth(text, out, start, span, 0);
}

void parse_pattern_program(SynthEngine& e, std::string_view text, int first_track, bool loop) {
    std::string program(text);
    for (char& c : program)
        if (c == '\r' || c == '\n') c = ' ';
    std::string_view p = trim_spaces(program);
    if (p.size() >= 2 && p.front() == '<' && p.back() == '>') p = p.substr(1, p.size() - 2);

    std::vector<std::string_view> parts;
    int depth = 0;
    size_t begin = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '[') ++depth;
        if (p[i] == ']') --depth;
        if (p[i] == ',' && depth == 0) {
            parts.push_back(p.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    parts.push_back(p.substr(begin));

    for (size_t i = 0; i < parts.size() && first_track + static_cast<int>(i) < kTrackCount; ++i) {
        SynthTrack& track = e.tracks[first_track + i];
        if (track.last_voice >= 0 && track.last_voice < kVoiceCount &&
            e.voices[track.last_voice].env_state != ENV_OFF)
            e.voices[track.last_voice].env_state = ENV_RELEASE;
        track.events.clear();
        track.last_voice = -1;
        track.linear = true;
        track.loop = loop;
        const int steps = count_steps(parts[i]);
        track.length = steps > 0 ? steps : 1;
        parse_pattern(parts[i], track.events, 0.0, track.length);
        track.position = 0;
    }
}

void sequencer_step(SynthEngine& e, int frames) {
    const double adv = static_cast<double>(frames) * static_cast<double>(e.bpm) * kCyclesPerFrameAndBpm;
    for (int k = 0; k < kTrackCount; ++k) {
        SynthTrack& track = e.tracks[k];
        if (track.events.empty()) continue;
        double prev, cur, end;
        bool wrapped = false;
        if (track.linear) {
            end = track.length;
            prev = track.position;
            cur = prev + adv;
            track.position = cur;
            if (cur >= end) {
                if (track.loop) {
                    track.position = cur - end * std::floor(cur / end);
                    wrapped = true;
                } else if (prev >= end) {
                    track.events.clear();
                    continue;
                }
            }
        } else {
            end = 1.0;
            prev = e.cycle_pos;
            cur = prev + adv;
            wrapped = cur >= 1.0;
        }
        // Half-open windows: an event on a boundary is due in exactly one block.
        for (PatternEvent& ev : track.events) {
            const double x = ev.start;
            const bool due = wrapped ? (prev <= x && x < end) || (0 <= x && x < cur - end) : (prev <= x && x < cur);
            if (due && !ev.fired) fire_event(e, k, ev);
        }
        if (wrapped)
            for (PatternEvent& ev : track.events) ev.fired = false;
    }
    for (SynthVoice& v : e.voices) {
        if (!v.timed || v.env_state == ENV_OFF || v.env_state == ENV_RELEASE) continue;
        v.remaining -= adv;
        if (!(v.remaining > 0)) {
            v.env_state = ENV_RELEASE;
            v.timed = false;
        }
    }
    const double pos = e.cycle_pos + adv;
    e.cycle_pos = pos - std::floor(pos);
    if (!(e.cycle_pos >= 0.0 && e.cycle_pos < 1.0)) e.cycle_pos = 0.0;
}

}  // namespace zvb
