// Ordered-map builtins over OBJECT values (maps, records, instances of user types and
// parsed JSON alike): entries in insertion order, keys compared byte for byte.
//
// Readers take any value; a non-map reads as the shared empty map and a non-string
// key as the empty key. Writers (MAP.DELETE, MAP.CLEAR, MAP.MERGE) change the map
// passed in and return NONE; a destination that is not a map is left alone, so the
// shared empty map is never written (policy of the family: a writer without a map to
// write into does nothing, MAP.MERGE included).
//
// Removing or replacing a value may release the last reference to an object whose
// finaliser runs program code. Writers therefore finish changing the entry list
// before any removed value is released, and MAP.MERGE walks its source by index
// against the current size, copying each entry before it stores it.
//
// MAP.FROM reads a flat "{key: value, ...}" text with a scanner of its own (no escape
// translation, no nesting, no exponents). A quoted string may use double or single
// quotes and ends at the next unescaped quote of the same kind. A number token that
// cannot be converted raises the runtime error "invalid stoll argument" / "invalid
// stod argument", or "stoll argument out of range" / "stod argument out of range".
#include "builtins/data/maps.h"

#include <charconv>
#include <stdexcept>

#include "builtins/data/array_common.h"

namespace zvb {

namespace {

// ---- Readers --------------------------------------------------------------------------

Value exists_body(VM&, Args a) {
    const ObjectObj* map = value_as_object(a[0]);
    return value_from_bool(object_find(map, a.str(1)) != nullptr);
}

Value size_body(VM&, Args a) { return value_from_int64(static_cast<int64_t>(value_as_object(a[0])->entries.size())); }

enum class Listing { KEYS, VALUES, ITEMS };

// MAP.KEYS, MAP.VALUES and MAP.ITEMS: one list in entry order.
template <Listing What>
Value listing_body(VM&, Args a) {
    const auto& entries = value_as_object(a[0])->entries;
    std::vector<Value> out;
    out.reserve(entries.size());
    for (const ObjectEntry& e : entries) {
        if (What == Listing::KEYS)
            out.push_back(value_from_string(e.key));
        else if (What == Listing::VALUES)
            out.push_back(e.value);
        else
            out.push_back(value_new_array(std::vector<Value>{value_from_string(e.key), e.value}));
    }
    return value_new_array(std::move(out));
}

// ---- Writers --------------------------------------------------------------------------

Value delete_body(VM&, Args a) {
    ObjectObj* map = writable_map(a[0]);
    const std::string_view key = a.str(1);
    if (!map) return value_none();
    std::vector<ObjectEntry> removed;  // released after the map is whole again
    map->entries.remove(key, removed);
    return value_none();
}

Value clear_body(VM&, Args a) {
    ObjectObj* map = writable_map(a[0]);
    if (!map) return value_none();
    std::vector<ObjectEntry> removed = map->entries.take_all();
    return value_none();
}

Value merge_body(VM&, Args a) {
    const Value dst = a[0];  // held, as program code may run while entries are replaced
    const Value src = a[1];
    ObjectObj* into = writable_map(dst);
    const ObjectObj* from = writable_map(src);
    if (!into || !from || into == from) return value_none();
    for (size_t i = 0; i < from->entries.size(); ++i) {
        std::string key = from->entries[i].key;
        Value value = from->entries[i].value;
        object_set(into, key, std::move(value));
    }
    return value_none();
}

// ---- MAP.FROM -----------------------------------------------------------------------------

class FlatMapScanner {
public:
    explicit FlatMapScanner(std::string_view text) : text_(text) {}

    Value read() {
        Value result = value_new_object();
        pos_ = text_.find('{');
        if (pos_ == std::string_view::npos) return result;
        ++pos_;
        while (pos_ < text_.size()) {
            skip_space();
            if (at('}')) break;
            if (at(',')) {
                ++pos_;
                continue;
            }
            std::string key = quoted();
            skip_space();
            if (at(':')) ++pos_;
            skip_space();
            Value value = scalar();
            object_set(result.obj(), key, std::move(value));
        }
        return result;
    }

private:
    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool at_quote() const { return at('"') || at('\''); }

    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    }
    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // A quoted string; "" without moving when no quote follows the white space. A
    // backslash adds the byte after it, untranslated.
    std::string quoted() {
        skip_space();
        std::string out;
        if (!at_quote()) return out;
        const char quote = text_[pos_++];
        while (pos_ < text_.size() && text_[pos_] != quote) {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
            out += text_[pos_++];
        }
        if (pos_ < text_.size()) ++pos_;  // the closing quote
        return out;
    }

    Value scalar() {
        if (at_quote()) return value_from_string(quoted());
        if (at('t') || at('f') || at('n')) {
            const char first = text_[pos_];
            while (pos_ < text_.size() && is_letter(text_[pos_])) ++pos_;
            return first == 'n' ? value_none() : value_from_bool(first == 't');
        }
        return number();
    }

    // An optional "-", then digits and points; no exponent.
    Value number() {
        const size_t start = pos_;
        if (at('-')) ++pos_;
        bool point = false;
        while (pos_ < text_.size() && (is_digit(text_[pos_]) || text_[pos_] == '.')) point |= text_[pos_++] == '.';
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        if (point) {
            double x = 0.0;
            auto res = std::from_chars(first, last, x, std::chars_format::fixed);  // longest valid prefix
            if (res.ec == std::errc::invalid_argument) throw std::runtime_error("invalid stod argument");
            if (res.ec == std::errc::result_out_of_range) throw std::runtime_error("stod argument out of range");
            return value_from_double(x);
        }
        int64_t n = 0;
        auto res = std::from_chars(first, last, n, 10);
        if (res.ec == std::errc::invalid_argument) throw std::runtime_error("invalid stoll argument");
        if (res.ec == std::errc::result_out_of_range) throw std::runtime_error("stoll argument out of range");
        return value_from_int64(n);
    }

    std::string_view text_;
    size_t pos_ = 0;
};

Value from_body(VM&, Args a) { return FlatMapScanner(a.str(0)).read(); }

// ---- The table ------------------------------------------------------------------------

constexpr BuiltinRow kRows[] = {
    {"MAP.EXISTS", 2, 2, exists_body},
    {"MAP.KEYS", 1, 1, listing_body<Listing::KEYS>},
    {"MAP.VALUES", 1, 1, listing_body<Listing::VALUES>},
    {"MAP.ITEMS", 1, 1, listing_body<Listing::ITEMS>},
    {"MAP.SIZE", 1, 1, size_body},
    {"MAP.DELETE", 2, 2, delete_body},
    {"MAP.CLEAR", 1, 1, clear_body},
    {"MAP.MERGE", 2, 2, merge_body},
    {"MAP.FROM", 1, 1, from_body},
};

}  // namespace

BuiltinFamily map_builtins() { return family_of(kRows); }

}  // namespace zvb
