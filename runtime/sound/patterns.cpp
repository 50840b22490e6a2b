// The pattern notation and the sequencer step.
//
// A pattern is a line of space-separated steps sharing a time span evenly: a note
// text, a rest ("~" or "."), a group "[...]" that divides its step again, a
// repetition "x*n", a chance "x?p" and a chord "a,b,c". A pattern program is several
// patterns separated by top-level commas, one per track, each top-level step one
// cycle long. No text is ever rejected; malformed counts and numbers fall back to
// defaults, and note texts are resolved only when their event fires.
//
// A step is read in this order: its repetitions (every "*n" outside brackets, the
// last first, so "c4*2*3" is six; a chance or chord written after the count, as in
// "c4*2?0.5", stays with the step, and a count anywhere in a chord repeats the whole
// chord: "c5,c7*4" and "c5*2,c7*2" are four chords), then a chord (commas outside
// brackets, each piece a group, chance or note of its own, so "[c4 e4],g4" and
// "c4,e4?0.5" sound whole), a group, a chance (which applies to every note of what
// precedes it: "[c4 e4]?0.5"), and a note.
//
// Loads are bounded (kMaxRepeat, kMaxGroupDepth, kMaxPatternEvents, kMaxPatternWork
// in the header): a repetition count above the limit plays the limit, a group nested
// deeper than the limit is silent, and a load stops, keeping the events made so far,
// once it holds the most events one load may or has walked as far as one load may.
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

// The first `c` that stands outside every bracket (a stray "]" counts as outside), or npos.
size_t first_outside(std::string_view s, char c) {
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '[') ++depth;
        if (s[i] == ']') --depth;
        if (s[i] == c && depth <= 0) return i;
    }
    return std::string_view::npos;
}
// The last '*' at bracket depth 0, the repetition's.
size_t last_star(std::string_view s) {
    size_t star = std::string_view::npos;
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '[') ++depth;
        if (s[i] == ']') --depth;
        if (s[i] == '*' && depth == 0) star = i;
    }
    return star;
}

// One load: where its events go and the work it may still do. The work counts the
// characters scanned and the steps entered, so a short text that repeats an empty
// group or a rest thousands of times over is bounded as well as one that makes notes.
struct PatternWalk {
    std::vector<PatternEvent>& out;
    size_t budget;

    PatternWalk(std::vector<PatternEvent>& events, size_t text_size)
        : out(events), budget(kMaxPatternWork + kPatternWorkPerChar * text_size) {}
    // Pays for scanning n characters; false once the load must stop.
    bool charge(size_t n) {
        if (n >= budget || out.size() >= kMaxPatternEvents) {
            budget = 0;
            return false;
        }
        budget -= n + 1;
        return true;
    }
    void add_event(double t, double sub, std::string_view note, float probability) {
        if (out.size() >= kMaxPatternEvents) return;
        PatternEvent ev;
        ev.start = t;
        ev.duration = sub * kGate;
        ev.note = std::string(note);
        ev.probability = probability;
        out.push_back(std::move(ev));
    }
};

// A chance within a chance: both must come up (an outer 1 leaves the inner as written).
float combined_chance(float outer, float inner) {
    return outer >= 1.0f ? inner : outer * std::clamp(inner, 0.0f, 1.0f);
}

void parse_at_depth(PatternWalk& w, std::string_view text, double start, double span, float chance, int depth);

// A step without its repetitions: a chord, a group, a chance or a note.
void parse_form(PatternWalk& w, std::string_view token, double t, double sub, float chance, int depth) {
    if (!w.charge(token.size())) return;
    if (first_outside(token, ',') != std::string_view::npos) {
        // Every piece, empty middle ones included; a comma at the very end adds none.
        for (size_t begin = 0;;) {
            const size_t comma = first_outside(token.substr(begin), ',');
            if (comma == std::string_view::npos) {
                if (begin < token.size()) parse_form(w, token.substr(begin), t, sub, chance, depth);
                return;
            }
            parse_form(w, token.substr(begin, comma), t, sub, chance, depth);
            begin += comma + 1;
        }
    }
    if (token.size() >= 2 && token.front() == '[' && token.back() == ']') {
        if (depth < kMaxGroupDepth) parse_at_depth(w, token.substr(1, token.size() - 2), t, sub, chance, depth + 1);
        return;
    }
    const size_t question = first_outside(token, '?');
    if (question != std::string_view::npos) {
        bool ok = false;
        const double p = read_c_double(token.substr(question + 1), ok);
        const float inner = ok ? static_cast<float>(p) : 0.5f;
        parse_form(w, token.substr(0, question), t, sub, combined_chance(chance, inner), depth);
        return;
    }
    w.add_event(t, sub, token, chance);
}

void parse_step(PatternWalk& w, std::string_view token, double t, double span, float chance, int depth) {
    std::string cut;  // the token once a count is taken out of it
    int64_t count = 1;
    for (size_t star = last_star(token); star != std::string_view::npos && star + 1 < token.size();
         star = last_star(token)) {
        if (!w.charge(token.size())) return;
        bool ok = false;
        size_t used = 0;
        int64_t n = read_c_integer(token.substr(star + 1), ok, &used);
        if (!ok || n < 1) n = 1;
        n = std::min(n, kMaxRepeat);
        // A chance or chord after the count belongs to the step; other text is ignored.
        std::string_view rest = token.substr(star + 1 + used);
        if (rest.empty() || (rest.front() != '?' && rest.front() != ',')) rest = {};
        std::string next = std::string(token.substr(0, star)).append(rest);
        cut.swap(next);
        token = cut;
        // More repetitions than a load holds events cannot all be placed anyway.
        count = std::min<int64_t>(count * n, static_cast<int64_t>(kMaxPatternEvents));
    }
    const double sub = span / static_cast<double>(count);
    for (int64_t j = 0; j < count && w.budget > 0; ++j)
        parse_form(w, token, t + static_cast<double>(j) * sub, sub, chance, depth);
}

void parse_at_depth(PatternWalk& w, std::string_view text, double start, double span, float chance, int depth) {
    if (!w.charge(text.size())) return;
    const std::vector<std::string_view> tokens = split_tokens(text);
    if (tokens.empty()) return;
    const double step = span / static_cast<double>(tokens.size());
    for (size_t i = 0; i < tokens.size() && w.budget > 0; ++i) {
        const std::string_view token = trim_spaces(tokens[i]);
        if (token.empty() || token == "~" || token == ".") continue;
        parse_step(w, token, start + static_cast<double>(i) * step, step, chance, depth);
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

// Fires the events of track k due in [from, to) that have not fired in this pass.
void fire_due(SynthEngine& e, int k, double from, double to) {
    for (PatternEvent& ev : e.tracks[k].events)
        if (from <= ev.start && ev.start < to && !ev.fired) fire_event(e, k, ev);
}

// Splits a program at the commas outside brackets, at most `max_parts` parts.
std::vector<std::string_view> program_parts(std::string_view p, size_t max_parts) {
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t begin = 0;
    for (size_t i = 0; i < p.size() && parts.size() < max_parts; ++i) {
        if (p[i] == '[') ++depth;
        if (p[i] == ']') --depth;
        if (p[i] == ',' && depth == 0) {
            parts.push_back(p.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    if (parts.size() < max_parts) parts.push_back(p.substr(begin));
    return parts;
}

}  // namespace

void parse_pattern(std::string_view text, std::vector<PatternEvent>& out, double start, double span) {
    PatternWalk walk(out, text.size());
    parse_at_depth(walk, text, start, span, 1.0f, 0);
}

std::vector<PatternPart> read_pattern_program(std::string_view text, size_t max_parts) {
    std::string program(text);
    for (char& c : program)
        if (c == '\r' || c == '\n') c = ' ';
    std::string_view p = trim_spaces(program);
    if (p.size() >= 2 && p.front() == '<' && p.back() == '>') p = p.substr(1, p.size() - 2);
    std::vector<PatternPart> parts;
    for (const std::string_view part : program_parts(p, max_parts)) {
        PatternPart& loaded = parts.emplace_back();
        const int steps = count_steps(part);
        loaded.length = steps > 0 ? steps : 1;
        parse_pattern(part, loaded.events, 0.0, loaded.length);
    }
    return parts;
}

// Each loaded track releases the note it started last, but only while that voice is
// still its own: a voice the track's note has left may since play another channel's
// note (or one of SOUND.PLAY's), which a reload must not touch. Sequencer notes alone
// are timed, and track k alone starts them on channel k.
void load_pattern_program(SynthEngine& e, std::vector<PatternPart>& parts, int first_track, bool loop) {
    for (size_t i = 0; i < parts.size() && first_track + static_cast<int>(i) < kTrackCount; ++i) {
        const int k = first_track + static_cast<int>(i);
        SynthTrack& track = e.tracks[k];
        if (track.last_voice >= 0 && track.last_voice < kVoiceCount) {
            SynthVoice& v = e.voices[track.last_voice];
            if (v.channel == k && v.timed && v.env_state != ENV_OFF) v.env_state = ENV_RELEASE;
        }
        track.events.swap(parts[i].events);
        track.last_voice = -1;
        track.linear = true;
        track.loop = loop;
        track.length = parts[i].length;
        track.position = 0;
    }
}

void parse_pattern_program(SynthEngine& e, std::string_view text, int first_track, bool loop) {
    if (first_track < 0 || first_track >= kTrackCount) return;
    std::vector<PatternPart> parts = read_pattern_program(text, static_cast<size_t>(kTrackCount - first_track));
    load_pattern_program(e, parts, first_track, loop);
}

// SOUND.SEQ's track follows the shared clock, whatever SOUND.NOTE made of it before.
void load_pattern_track(SynthEngine& e, int k, std::vector<PatternEvent>& events) {
    SynthTrack& track = e.tracks[k];
    track.events.swap(events);
    track.linear = false;
    track.loop = false;
    track.length = 1.0;
    track.position = 0;
}

void sequencer_step(SynthEngine& e, int frames) {
    const double adv = static_cast<double>(frames) * static_cast<double>(e.bpm) * kCyclesPerFrameAndBpm;
    // Timed notes count this block's time down before the block's own notes start: a
    // note sounds at least through the block it starts in, however short the note and
    // however long the blocks the device asks for, and is released at the start of the
    // first later block that it would end in. So it sounds less than its length plus
    // the block it starts in, and in blocks of one size at least its length.
    for (SynthVoice& v : e.voices) {
        if (!v.timed || v.env_state == ENV_OFF || v.env_state == ENV_RELEASE) continue;
        v.remaining -= adv;
        if (!(v.remaining > 0)) {
            v.env_state = ENV_RELEASE;
            v.timed = false;
        }
    }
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
        // Half-open windows: an event on a boundary is due in exactly one block. A block
        // that wraps ends one pass and begins the next: the flags are cleared between
        // the two, so the new pass's head sounds even when its events fired last pass.
        // The head reaches where the clock now stands; a block longer than a pass skips
        // the passes between, and leaves the rest of the pass it ends in to come.
        if (!wrapped) {
            fire_due(e, k, prev, cur);
            continue;
        }
        fire_due(e, k, prev, end);
        for (PatternEvent& ev : track.events) ev.fired = false;
        fire_due(e, k, 0.0, track.linear ? track.position : cur - std::floor(cur));
    }
    const double pos = e.cycle_pos + adv;
    e.cycle_pos = pos - std::floor(pos);
    if (!(e.cycle_pos >= 0.0 && e.cycle_pos < 1.0)) e.cycle_pos = 0.0;
}

}  // namespace zvb
