// JSON builtins: JSON.PARSE$ reads JSON text into values (objects become ordered
// maps, arrays ARRAYs), JSON.STRINGIFY$ writes a value as compact JSON text.
//
// The reader is a lenient recursive descent over byte positions: malformed text is
// read as far as it makes sense (missing brackets, quotes and colons, truncated
// literals, unknown escapes, text after the value) and only these raise error 99:
// a number it cannot read, an unpaired surrogate escape, and nesting deeper than
// kJsonMaxDepth. It never reads past the end of its text.
//
// The writer refuses what JSON cannot hold instead of writing text no reader takes
// back: NaN and infinities, dates, tensors, a container that contains itself, and
// nesting deeper than kJsonMaxDepth (all error 99). Floats are written in the
// shortest text that reads back to the same double, always with a point or an
// exponent, so they come back as floats.
#include "builtins/data/json.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "engine/text_encoding.h"

namespace zvb {

namespace {

// Objects with more members than this get a hash index while they are read, so a
// wide object reads in linear time (the map itself looks keys up linearly).
constexpr size_t kIndexedObjectSize = 16;

[[noreturn]] void fail(const char* builtin, const std::string& what) {
    throw zvError(kErrRuntime, std::string(builtin) + ": " + what, 0);
}

constexpr const char* kParse = "JSON.PARSE$";
constexpr const char* kStringify = "JSON.STRINGIFY$";

// ---- Reading ----------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::string_view text) : p_(text.data()), n_(text.size()) {
        if (n_ > 2 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    }

    Value read() { return value(0); }

private:
    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    void skip_space() {
        while (pos_ < n_ && is_space(p_[pos_])) ++pos_;
    }
    bool at(char c) const { return pos_ < n_ && p_[pos_] == c; }
    void skip(size_t count) { pos_ = count < n_ - pos_ ? pos_ + count : n_; }

    Value value(int depth) {
        skip_space();
        if (pos_ >= n_) return value_none();
        switch (p_[pos_]) {
            case '"': return value_from_string(string());
            case '[': return array(depth + 1);
            case '{': return object(depth + 1);
            case 't': skip(4); return value_from_bool(true);
            case 'f': skip(5); return value_from_bool(false);
            case 'n': skip(4); return value_none();
            default: return number();
        }
    }

    void enter(int depth) const {
        if (depth > kJsonMaxDepth)
            fail(kParse, "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels at offset " +
                             std::to_string(pos_));
    }

    // After a member: true when a "," follows with more text after it.
    bool next_member() {
        skip_space();
        if (!at(',')) return false;
        ++pos_;
        return pos_ < n_;
    }

    Value array(int depth) {
        enter(depth);
        ++pos_;
        skip_space();
        if (at(']')) {
            ++pos_;
            return value_new_array();
        }
        const size_t base = items_.size();
        do items_.push_back(value(depth));
        while (pos_ < n_ && next_member());
        skip_space();
        if (at(']')) ++pos_;
        return value_new_array(take_from(items_, base));
    }

    // The members read since `base`, moved off the scratch stack into a vector of
    // their exact size.
    template <class T>
    static std::vector<T> take_from(std::vector<T>& stack, size_t base) {
        std::vector<T> out(std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(base)),
                           std::make_move_iterator(stack.end()));
        stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
        return out;
    }

    Value object(int depth) {
        enter(depth);
        ++pos_;
        skip_space();
        Value result = value_new_object();
        if (at('}')) {
            ++pos_;
            return result;
        }
        const size_t base = entries_.size();
        std::unordered_map<std::string, size_t> index;  // filled once the object is wide
        do {
            skip_space();
            if (!at('"')) break;
            std::string key = string();
            skip_space();
            if (at(':')) ++pos_;
            Value member = value(depth);
            store(base, index, std::move(key), std::move(member));
        } while (pos_ < n_ && next_member());
        skip_space();
        if (at('}')) ++pos_;
        result.obj()->entries = take_from(entries_, base);
        return result;
    }

    // Adds a member to the object whose members start at `base` on the scratch stack;
    // a key already present keeps its position and takes the new value.
    void store(size_t base, std::unordered_map<std::string, size_t>& index, std::string&& key, Value&& member) {
        const size_t count = entries_.size() - base;
        if (count < kIndexedObjectSize) {
            for (size_t i = base; i < entries_.size(); ++i)
                if (entries_[i].key == key) {
                    entries_[i].value = std::move(member);
                    return;
                }
        } else {
            if (index.empty())
                for (size_t i = base; i < entries_.size(); ++i) index.emplace(entries_[i].key, i - base);
            auto found = index.find(key);
            if (found != index.end()) {
                entries_[base + found->second].value = std::move(member);
                return;
            }
            index.emplace(key, count);
        }
        entries_.push_back(ObjectEntry{std::move(key), std::move(member)});
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    }

    // The code unit of "\uXXXX" when the backslash at `at` starts one with four bytes
    // after the u inside the text; -1 otherwise.
    int code_unit_at(size_t at) const {
        if (at + 6 > n_ || p_[at] != '\\' || p_[at + 1] != 'u') return -1;
        int unit = 0;
        for (size_t i = at + 2; i < at + 6; ++i) unit = unit * 16 + hex_digit(p_[i]);
        return unit;
    }

    // The \u escape whose backslash is at pos_ (four bytes follow the u): one code
    // point, a surrogate pair joined into one; an unpaired surrogate is an error.
    void unicode_escape(std::string& out) {
        const size_t start = pos_;
        uint32_t cp = static_cast<uint32_t>(code_unit_at(pos_));
        pos_ += 6;
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            const int low = cp <= 0xDBFF ? code_unit_at(pos_) : -1;
            if (low < 0xDC00 || low > 0xDFFF)
                fail(kParse, "unpaired surrogate '" + std::string(p_ + start, 6) + "' at offset " +
                                 std::to_string(start));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
            pos_ += 6;
        }
        append_utf8(out, cp);
    }

    // A string; pos_ is at the opening quote. Ends at the closing quote or the end of
    // the text.
    std::string string() {
        ++pos_;
        std::string out;
        while (pos_ < n_) {
            size_t run = pos_;
            while (run < n_ && p_[run] != '"' && p_[run] != '\\') ++run;
            out.append(p_ + pos_, run - pos_);
            pos_ = run;
            if (pos_ >= n_) break;
            if (p_[pos_] == '"') {
                ++pos_;
                break;
            }
            if (pos_ + 1 >= n_) {  // a backslash as the last byte stays
                out += '\\';
                ++pos_;
                break;
            }
            const char c = p_[pos_ + 1];
            if (c == 'u') {
                if (pos_ + 6 <= n_) {
                    unicode_escape(out);
                } else {  // too short: the u alone
                    out += 'u';
                    pos_ += 2;
                }
                continue;
            }
            switch (c) {
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                default: out += c; break;  // \" \\ \/ and unknown escapes: the byte itself
            }
            pos_ += 2;
        }
        return out;
    }

    static bool is_number_byte(char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    }

    Value number() {
        const size_t start = pos_;
        if (at('-')) ++pos_;
        bool is_float = false;
        while (pos_ < n_ && is_number_byte(p_[pos_])) {
            const char c = p_[pos_++];
            is_float |= c == '.' || c == 'e' || c == 'E';
        }
        const std::string_view token(p_ + start, pos_ - start);
        if (token.empty() || token == "-")
            fail(kParse, std::string("unexpected character '") + p_[start] + "' at offset " + std::to_string(start));

        // Longest valid prefix, as the C library's readers take it; they accept one
        // leading "+", which from_chars does not.
        const char* first = token.data();
        const char* last = first + token.size();
        if (first[0] == '+' && token.size() > 1 && ((first[1] >= '0' && first[1] <= '9') || (is_float && first[1] == '.')))
            ++first;
        std::from_chars_result res;
        if (!is_float) {
            int64_t n = 0;
            res = std::from_chars(first, last, n, 10);
            if (res.ec == std::errc()) return value_from_int64(n);
        }
        // A float, or a whole number past the INT64 range: the nearest double, also past
        // the range of doubles (0 or an infinity), as Python and JavaScript read them.
        double x = 0.0;
        res = std::from_chars(first, last, x, std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range) x = nearest_double(std::string(first, res.ptr));
        else if (res.ec != std::errc())
            fail(kParse, "bad number '" + std::string(token) + "' at offset " + std::to_string(start));
        return value_from_double(x);
    }

    // The number of a text that from_chars took as past the range of doubles.
    static double nearest_double(const std::string& text) {
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return strtod_l(text.c_str(), nullptr, classic);
    }

    const char* p_;
    size_t n_;
    size_t pos_ = 0;
    // Members of the arrays and objects being read, innermost last: each container
    // takes its own off the top when it closes, in a vector of the exact size.
    std::vector<Value> items_;
    std::vector<ObjectEntry> entries_;
};

// ---- Writing ------------------------------------------------------------------------

class Writer {
public:
    std::string take() { return std::move(out_); }

    void value(const Value& v) {
        switch (v.type) {
            case ValueType::NONE: out_ += "null"; return;
            case ValueType::BOOLEAN: out_ += v.u8 ? "true" : "false"; return;
            case ValueType::BYTE:
            case ValueType::INT16:
            case ValueType::INT32:
            case ValueType::INT64: integer(value_to_int64(v)); return;
            case ValueType::FLOAT16:
            case ValueType::FLOAT32:
            case ValueType::FLOAT64:
                if (v.is_date()) fail(kStringify, "a date cannot be written as JSON");
                number(value_to_double(v));
                return;
            case ValueType::STRING: quoted(value_text(v)); return;
            case ValueType::ARRAY: array(v); return;
            case ValueType::OBJECT: object(v); return;
            case ValueType::TENSOR: fail(kStringify, "a tensor cannot be written as JSON");
        }
        fail(kStringify, "a value of unknown type cannot be written as JSON");
    }

private:
    // Marks a container as being written; undone by leave().
    void enter(const Value& v) {
        if (path_.size() >= static_cast<size_t>(kJsonMaxDepth))
            fail(kStringify, "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels");
        for (const HeapObject* h : path_)
            if (h == v.heap) fail(kStringify, "the value contains itself");
        path_.push_back(v.heap);
    }
    void leave() { path_.pop_back(); }

    void array(const Value& v) {
        const auto& items = value_as_array(v)->items;
        if (v.heap) enter(v);
        out_ += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out_ += ',';
            value(items[i]);
        }
        out_ += ']';
        if (v.heap) leave();
    }

    void object(const Value& v) {
        const auto& entries = value_as_object(v)->entries;
        if (v.heap) enter(v);
        out_ += '{';
        bool first = true;
        for (const ObjectEntry& e : entries) {
            if (!first) out_ += ',';
            first = false;
            quoted(e.key);
            out_ += ':';
            value(e.value);
        }
        out_ += '}';
        if (v.heap) leave();
    }

    void integer(int64_t n) {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, n);
        out_.append(buf, res.ptr);
    }

    void number(double x) {
        if (std::isnan(x)) fail(kStringify, "NaN cannot be written as JSON");
        if (std::isinf(x)) fail(kStringify, "an infinite number cannot be written as JSON");
        const size_t start = out_.size();
        append_shortest_number(out_, x);
        if (out_.find_first_of(".e", start) == std::string::npos) out_ += ".0";
    }

    static bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

    void quoted(std::string_view s) {
        out_ += '"';
        size_t i = 0;
        while (i < s.size()) {
            size_t run = i;
            while (run < s.size() && !needs_escape(static_cast<unsigned char>(s[run]))) ++run;
            out_.append(s.data() + i, run - i);
            if (run >= s.size()) break;
            const unsigned char c = static_cast<unsigned char>(s[run]);
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\t': out_ += "\\t"; break;
                case '\n': out_ += "\\n"; break;
                case '\f': out_ += "\\f"; break;
                case '\r': out_ += "\\r"; break;
                default: {
                    static const char kHex[] = "0123456789abcdef";
                    const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                    out_.append(esc, 6);
                }
            }
            i = run + 1;
        }
        out_ += '"';
    }

    std::string out_;
    std::vector<const HeapObject*> path_;  // containers being written, outermost first
};

Value parse_body(VM&, Args a) { return json_parse(a.str(0)); }

Value stringify_body(VM&, Args a) { return value_from_string(json_stringify(a[0])); }

constexpr BuiltinRow kRows[] = {
    {"JSON.PARSE$", 1, 1, parse_body},
    {"JSON.STRINGIFY$", 1, 1, stringify_body},
};

}  // namespace

Value json_parse(std::string_view text) { return Reader(text).read(); }

std::string json_stringify(const Value& value) {
    Writer w;
    w.value(value);
    return w.take();
}

BuiltinFamily json_builtins() { return family_of(kRows); }

}  // namespace zvb
