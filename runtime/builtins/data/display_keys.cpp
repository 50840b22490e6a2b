// Keys of equality by display text, and their hash index (see display_keys.h).
#include "builtins/data/display_keys.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "engine/convert.h"

namespace zvb {

namespace {

// The INT64 whose decimal text the text is, exactly: an optional "-", then "0" alone
// or digits without a leading zero; "-0" is no such text.
bool integer_text(std::string_view s, int64_t& out) {
    if (s.empty()) return false;
    const size_t digits = s[0] == '-' ? 1 : 0;
    if (s.size() == digits || s[digits] < '0' || s[digits] > '9') return false;
    if (s[digits] == '0' && (s.size() > digits + 1 || digits == 1)) return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

DisplayKey text_key(std::string_view text) {
    DisplayKey k;
    if (integer_text(text, k.number)) {
        k.whole = true;
        return k;
    }
    k.text = text;
    return k;
}

DisplayKey number_key(int64_t n) {
    DisplayKey k;
    k.whole = true;
    k.number = n;
    return k;
}

// The home slot of an integer in a table of 2^bits slots: the top bits of its product
// with 2^64 over the golden ratio, which spreads any run or stride of integers over
// the whole table (a slot taken from the integer's own low bits would let a run fill a
// stretch that linear probing then walks end to end).
size_t number_home(int64_t n, int bits) {
    return static_cast<size_t>((static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

constexpr size_t kFirstSlots = 16;

// Slots for a table of a kind: twice the keys expected (at most half full), as a power
// of two; when it grows, twice its slots.
size_t slots_for(size_t current, size_t expected) {
    if (current > 0) return current * 2;
    size_t n = kFirstSlots;
    while (n < 2 * expected) n *= 2;
    return n;
}

}  // namespace

DisplayKey display_key(const Value& v, std::string& made) {
    switch (v.type) {
        case ValueType::BYTE:
        case ValueType::INT16:
        case ValueType::INT32:
        case ValueType::INT64: return number_key(value_to_int64(v));
        case ValueType::FLOAT16:
        case ValueType::FLOAT32:
        case ValueType::FLOAT64: {
            if (v.is_date()) break;
            const double x = value_to_double(v);
            if (x >= -9223372036854775808.0 && x < 9223372036854775808.0 && x == std::trunc(x) &&
                !(x == 0.0 && std::signbit(x)))
                return number_key(static_cast<int64_t>(x));
            made.clear();
            append_number(made, x);
            return text_key(made);
        }
        case ValueType::STRING: return text_key(value_text(v));
        default: break;
    }
    // The rest: TRUE, NONE, arrays, maps, tensors, and dates, which display as their
    // number outside the years they are shown in.
    made = value_to_string(v);
    return text_key(made);
}

size_t DisplayIndex::number_slot(int64_t number) const {
    const size_t mask = numbers_.size() - 1;
    size_t i = number_home(number, number_bits_);
    while (numbers_[i].entry != 0 && numbers_[i].number != number) i = (i + 1) & mask;
    return i;
}

size_t DisplayIndex::text_slot(std::string_view text, uint64_t hash) const {
    const size_t mask = texts_.size() - 1;
    size_t i = static_cast<size_t>(hash) & mask;
    while (texts_[i].entry != 0 && (texts_[i].hash != hash || texts_[i].text != text)) i = (i + 1) & mask;
    return i;
}

void DisplayIndex::grow_numbers() {
    std::vector<NumberSlot> old(slots_for(numbers_.size(), expected_), NumberSlot{0, 0});
    old.swap(numbers_);
    number_bits_ = 0;
    while (size_t{1} << number_bits_ < numbers_.size()) ++number_bits_;
    for (const NumberSlot& s : old)
        if (s.entry != 0) numbers_[number_slot(s.number)] = s;
}

void DisplayIndex::grow_texts() {
    std::vector<TextSlot> old(slots_for(texts_.size(), expected_), TextSlot{0, {}, 0});
    old.swap(texts_);
    for (const TextSlot& s : old)
        if (s.entry != 0) texts_[text_slot(s.text, s.hash)] = s;
}

std::pair<size_t, bool> DisplayIndex::put(const Value& v) {
    const DisplayKey k = display_key(v, scratch_);
    if (k.whole) {
        if (2 * (number_count_ + 1) > numbers_.size()) grow_numbers();
        NumberSlot& s = numbers_[number_slot(k.number)];
        if (s.entry != 0) return {s.entry - 1, false};
        s = NumberSlot{k.number, static_cast<uint32_t>(++size_)};
        ++number_count_;
        return {size_ - 1, true};
    }
    if (2 * (text_count_ + 1) > texts_.size()) grow_texts();
    const uint64_t hash = std::hash<std::string_view>{}(k.text);
    TextSlot& s = texts_[text_slot(k.text, hash)];
    if (s.entry != 0) return {s.entry - 1, false};
    // The index keeps the text it points into: a STRING's with its value, a made one
    // by itself.
    std::string_view kept = k.text;
    if (v.type == ValueType::STRING) {
        kept_values_.push_back(v);
        kept = value_text(kept_values_.back());
    } else {
        kept_texts_.push_back(scratch_);
        kept = kept_texts_.back();
    }
    s = TextSlot{hash, kept, static_cast<uint32_t>(++size_)};
    ++text_count_;
    return {size_ - 1, true};
}

void DisplayIndex::prefetch(const Value& v) const {
    if (v.type == ValueType::INT64 && !numbers_.empty())
        __builtin_prefetch(&numbers_[number_home(v.i, number_bits_)]);
}

size_t DisplayIndex::find(const Value& v) const {
    const DisplayKey k = display_key(v, scratch_);
    if (k.whole) {
        if (numbers_.empty()) return kAbsent;
        const NumberSlot& s = numbers_[number_slot(k.number)];
        return s.entry != 0 ? s.entry - 1 : kAbsent;
    }
    if (texts_.empty()) return kAbsent;
    const TextSlot& s = texts_[text_slot(k.text, std::hash<std::string_view>{}(k.text))];
    return s.entry != 0 ? s.entry - 1 : kAbsent;
}

}  // namespace zvb
