// String builtins. Strings are bytes: lengths and positions count bytes, positions
// are 0-based, and only REVERSE$ keeps UTF-8 sequences together. Arguments are read
// as text (a STRING's bytes, "" for anything else), as display text, as integers or
// as they are; nothing is refused for its type. No body changes what it receives.
//
// LEN, REPLACE$, SPLIT, JOIN, INSERT$ and REVERSE$ receive arrays whole; the rest are
// applied element by element by the engine.
//
// Out-of-range policy of the family: the "$" cutters (LEFT$, RIGHT$, MID$), BYTEAT,
// INSTR and INSERT$ clamp or give an empty/neutral result; the plain RIGHT and MID
// raise std::out_of_range "invalid string position" for a negative count or a start
// beyond the end (the engine reports an escaping out-of-range failure as error 23).
#include "builtins/data/strings.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zvb {

namespace {

// ---- Measuring and cutting ------------------------------------------------------

Value len_body(VM&, Args a) {
    const Value& x = a[0];
    if (x.is_string()) return value_from_int64(static_cast<int64_t>(value_text(x).size()));
    if (x.is_array()) return value_from_int64(static_cast<int64_t>(value_as_array(x)->items.size()));
    return value_from_int64(0);
}

enum class Cut { Left, Right, Mid };

[[noreturn]] void bad_position() { throw std::out_of_range("invalid string position"); }

// LEFT, RIGHT, MID (Dollar false) cut the text of a STRING; a negative count or start
// compares as a huge unsigned number, and RIGHT and MID fail where the position lies
// outside the text. LEFT$, RIGHT$, MID$ (Dollar true) cut the display text of any
// value, clamp a negative count or start to 0 and never fail on a position.
template <Cut C, bool Dollar>
Value cut_body(VM&, Args a) {
    std::string shown;
    std::string_view s;
    if (Dollar && !a[0].is_string()) {
        shown = a.display(0);
        s = shown;
    } else {
        s = a.str(0);
    }
    const uint64_t len = s.size();
    int64_t n = a.integer(1);
    if (Dollar && n < 0) n = 0;
    const uint64_t u = static_cast<uint64_t>(n);
    switch (C) {
        case Cut::Left: return value_from_string(s.substr(0, std::min(u, len)));
        case Cut::Right:
            if (n < 0) bad_position();
            return value_from_string(u >= len ? s : s.substr(len - u));
        case Cut::Mid: {
            if (u > len) {
                if (Dollar) return value_from_string("");
                bad_position();
            }
            uint64_t count = a.has(2) ? static_cast<uint64_t>(a.integer(2)) : len;
            return value_from_string(s.substr(u, std::min(count, len - u)));
        }
    }
    return value_none();
}

// The byte at i as 0..255; 0 outside the text.
Value byteat_body(VM&, Args a) {
    std::string_view s = a.str(0);
    int64_t i = a.integer(1);
    if (i < 0 || static_cast<uint64_t>(i) >= s.size()) return value_from_int64(0);
    return value_from_int64(static_cast<unsigned char>(s[static_cast<size_t>(i)]));
}

// ---- Case and trimming ----------------------------------------------------------

// ASCII letters only; bytes 0x80-0xFF are kept, so UTF-8 text passes unharmed.
template <bool Upper>
Value case_body(VM&, Args a) {
    std::string s(a.str(0));
    for (char& c : s) {
        if (Upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!Upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return value_from_string(std::move(s));
}

bool is_trim_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

template <bool Front, bool Back>
Value trim_body(VM&, Args a) {
    std::string_view s = a.str(0);
    size_t begin = 0, end = s.size();
    if (Front)
        while (begin < end && is_trim_byte(s[begin])) ++begin;
    if (Back)
        while (end > begin && is_trim_byte(s[end - 1])) --end;
    return value_from_string(s.substr(begin, end - begin));
}

// ---- Searching and replacing ----------------------------------------------------

// INSTR(s, sub) or INSTR(start, s, sub): the first position at or after start, or -1.
Value instr_body(VM&, Args a) {
    int64_t start = 0;
    std::string_view s, sub;
    if (a.size() < 3) {
        s = a.str(0);
        sub = a.str(1);
    } else {
        start = a.integer(0);
        s = a.str(1);
        sub = a.str(2);
    }
    if (sub.size() > s.size() || static_cast<uint64_t>(start) > s.size() - sub.size()) return value_from_int64(-1);
    if (sub.empty()) return value_from_int64(start);
    size_t p = s.find(sub, static_cast<size_t>(start));
    return value_from_int64(p == std::string_view::npos ? -1 : static_cast<int64_t>(p));
}

template <bool Start>
Value affix_body(VM&, Args a) {
    std::string_view s = a.str(0), affix = a.str(1);
    if (affix.size() > s.size()) return value_from_bool(false);
    std::string_view part = Start ? s.substr(0, affix.size()) : s.substr(s.size() - affix.size());
    return value_from_bool(part == affix);
}

// Left to right, without overlaps; a replacement is never searched again.
std::string replace_all(std::string_view s, std::string_view find, std::string_view with) {
    std::string out;
    size_t pos = 0;
    for (size_t p; (p = s.find(find, pos)) != std::string_view::npos; pos = p + find.size()) {
        out.append(s, pos, p - pos);
        out.append(with);
    }
    out.append(s, pos);
    return out;
}

// A STRING target is edited; an ARRAY target has its STRING elements edited (one
// level) and its other elements copied; any other target comes back as it is. find
// and replacement are read only when a string is edited. A string with nothing to
// replace comes back as it is, sharing its text (nothing changes a shared text), so
// editing many strings of which few hold `find` costs little memory.
Value replace_body(VM&, Args a) {
    const Value& target = a[0];
    auto edit = [&a](const Value& s) {
        std::string_view find = a.str(1), with = a.str(2);
        if (find.empty() || value_text(s).find(find) == std::string_view::npos) return s;
        return value_from_string(replace_all(value_text(s), find, with));
    };
    if (target.is_string()) return edit(target);
    if (!target.is_array()) return target;
    const auto& items = value_as_array(target)->items;
    std::vector<Value> out;
    out.reserve(items.size());
    for (const Value& e : items) out.push_back(e.is_string() ? edit(e) : e);
    return value_new_array(std::move(out));
}

// ---- Splitting, joining and editing ---------------------------------------------

// k delimiters give k + 1 pieces; an empty delimiter gives the text as the one piece.
Value split_body(VM&, Args a) {
    std::string_view s = a.str(0), delim = a.str(1);
    std::vector<Value> parts;
    if (delim.empty()) {
        parts.push_back(value_from_string(s));
        return value_new_array(std::move(parts));
    }
    size_t start = 0;
    for (size_t p; (p = s.find(delim, start)) != std::string_view::npos; start = p + delim.size())
        parts.push_back(value_from_string(s.substr(start, p - start)));
    parts.push_back(value_from_string(s.substr(start)));
    return value_new_array(std::move(parts));
}

// Display texts of the elements of an ARRAY, separated; "" for anything else.
Value join_body(VM&, Args a) {
    const auto& items = value_as_array(a[0])->items;
    std::string_view sep = a.str_or(1, "");
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out.append(sep);
        append_display_text(out, items[i]);
    }
    return value_from_string(std::move(out));
}

// INSERT$(target, value, position): into a STRING the value's text, into an ARRAY the
// value itself, before the clamped position; any other target unchanged and the
// further arguments unread.
Value insert_body(VM&, Args a) {
    const Value& target = a[0];
    if (!target.is_string() && !target.is_array()) return target;
    auto clamp_position = [&a](size_t size) {
        int64_t p = a.integer(2);
        return p < 0 ? size_t{0} : static_cast<uint64_t>(p) > size ? size : static_cast<size_t>(p);
    };
    if (target.is_string()) {
        std::string_view s = value_text(target), piece = a.str(1);
        size_t at = clamp_position(s.size());
        std::string out;
        out.reserve(s.size() + piece.size());
        out.append(s.substr(0, at)).append(piece).append(s.substr(at));
        return value_from_string(std::move(out));
    }
    const Value& piece = a[1];
    std::vector<Value> items = value_as_array(target)->items;
    items.insert(items.begin() + static_cast<ptrdiff_t>(clamp_position(items.size())), piece);
    return value_new_array(std::move(items));
}

// Bytes in the UTF-8 unit that starts with lead byte b; continuation bytes and
// invalid bytes below 0xC0 stand alone.
size_t unit_length(unsigned char b) { return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

// Text reversed unit by unit (code points of valid UTF-8); arrays reversed shallowly.
Value reverse_body(VM&, Args a) {
    const Value& target = a[0];
    if (target.is_array()) {
        const auto& items = value_as_array(target)->items;
        return value_new_array(std::vector<Value>(items.rbegin(), items.rend()));
    }
    if (!target.is_string()) return target;
    std::string_view s = value_text(target);
    std::string out(s.size(), '\0');
    size_t end = s.size();  // units are written from the back of out
    for (size_t i = 0; i < s.size();) {
        size_t n = std::min(unit_length(static_cast<unsigned char>(s[i])), s.size() - i);
        end -= n;
        s.copy(&out[end], n, i);
        i += n;
    }
    return value_from_string(std::move(out));
}

// ---- The table ------------------------------------------------------------------

constexpr BuiltinRow kRows[] = {
    {"LEN", 1, 1, len_body},
    {"LEFT", 2, 2, cut_body<Cut::Left, false>},
    {"RIGHT", 2, 2, cut_body<Cut::Right, false>},
    {"MID", 2, 3, cut_body<Cut::Mid, false>},
    {"UCASE", 1, 1, case_body<true>},
    {"LCASE", 1, 1, case_body<false>},
    {"LCASE$", 1, 1, case_body<false>},
    {"LEFT$", 2, 2, cut_body<Cut::Left, true>},
    {"RIGHT$", 2, 2, cut_body<Cut::Right, true>},
    {"MID$", 2, 3, cut_body<Cut::Mid, true>},
    {"UCASE$", 1, 1, case_body<true>},
    {"UPPER$", 1, 1, case_body<true>},
    {"LOWER$", 1, 1, case_body<false>},
    {"INSTR$", 2, 3, instr_body},
    {"TRIM$", 1, 1, trim_body<true, true>},
    {"TRIM", 1, 1, trim_body<true, true>},
    {"INSTR", 2, 3, instr_body},
    {"INSERT$", 3, 3, insert_body},
    {"SPLIT", 2, 2, split_body},
    {"REPLACE$", 3, 3, replace_body},
    {"REVERSE$", 1, 1, reverse_body},
    {"BYTEAT", 2, 2, byteat_body},
    {"JOIN", 1, 2, join_body},
    {"STARTSWITH", 2, 2, affix_body<true>},
    {"ENDSWITH", 2, 2, affix_body<false>},
    {"LTRIM$", 1, 1, trim_body<true, false>},
    {"RTRIM$", 1, 1, trim_body<false, true>},
};

}  // namespace

BuiltinFamily string_builtins() { return family_of(kRows); }

}  // namespace zvb
