// Ordering, searching and set operations.
//
// Orders. The numeric order is numeric_order.h's, by which SORT of numbers and GRADE
// sort whole arrays. The text order compares bytes as unsigned. XSORT's value_less
// puts every non-STRING before every STRING.
//
// Equality is by display text (value_to_string), through display keys that make no
// text for an integer (display_keys.h): UNIQUE and DIFF keep a hash index of the keys
// seen, FIND_IN_ARRAY and COUNT compare against one key.
//
// XSORT's column mode reads a row's cell at the column; a row that is not an array,
// a row without that cell, or a negative column reads as NONE (which counts 0).
#include "builtins/data/ordering.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "builtins/data/array_common.h"
#include "builtins/data/display_keys.h"
#include "builtins/data/numeric_order.h"
#include "builtins/data/random_source.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

const Value& kNone = process_lifetime<const Value>();

bool text_before(std::string_view x, std::string_view y) {
    // std::string_view compares with char_traits<char>, whose order is that of
    // unsigned char.
    return x < y;
}

std::vector<size_t> identity_order(size_t n) {
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    return order;
}

// A text to sort with its first eight bytes packed big-endian (zeros after a shorter
// text), so most comparisons are one integer comparison and never reach the text: a
// smaller prefix always means a smaller text, and equal prefixes fall back to the text.
struct TextKey {
    uint64_t prefix;
    std::string_view text;
    size_t index;
};

TextKey text_key(std::string_view text, size_t index) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return {prefix, text, index};
}

bool text_key_before(const TextKey& x, const TextKey& y) {
    return x.prefix != y.prefix ? x.prefix < y.prefix : text_before(x.text, y.text);
}

// SORT (array [, descending]): numeric order, or text order when the first element is
// a STRING.
Value sort_body(VM&, Args a) {
    const auto& items = a.items(0);
    const bool descending = a.has(1) && value_truthy(a[1]);
    if (items.empty() || items[0].type != ValueType::STRING) return sorted_numbers(items, descending);
    std::vector<TextKey> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) keys.push_back(text_key(value_text(items[i]), i));
    std::sort(keys.begin(), keys.end(), [descending](const TextKey& x, const TextKey& y) {
        return descending ? text_key_before(y, x) : text_key_before(x, y);
    });
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return picked_elements(items, order);
}

// value_less: non-STRINGs (numeric order) before STRINGs (text order).
struct MixedKey {
    bool is_text;
    NumberKey number;
    std::string_view text;
};

bool mixed_before(const MixedKey& x, const MixedKey& y) {
    if (x.is_text != y.is_text) return !x.is_text;
    return x.is_text ? text_before(x.text, y.text) : key_before(x.number, y.number);
}

MixedKey mixed_key(const Value& v) {
    if (v.type == ValueType::STRING) return {true, {}, value_text(v)};
    return {false, number_key(v, 0), {}};
}

// XSORT (array [, column [, descending]])
Value xsort_body(VM&, Args a) {
    const auto& items = a.items(0);
    const bool descending = a.has(2) && value_truthy(a[2]);
    const bool by_column = a.has(1) && !items.empty() && items[0].type == ValueType::ARRAY;
    const int64_t column = by_column ? a.int32(1) : 0;
    std::vector<MixedKey> keys;
    keys.reserve(items.size());
    for (const Value& v : items) {
        if (!by_column) {
            keys.push_back(mixed_key(v));
            continue;
        }
        const auto& cells = value_as_array(v)->items;
        keys.push_back(mixed_key(column >= 0 && static_cast<size_t>(column) < cells.size()
                                     ? cells[static_cast<size_t>(column)]
                                     : kNone));
    }
    std::vector<size_t> order = identity_order(items.size());
    std::sort(order.begin(), order.end(), [&keys, descending](size_t x, size_t y) {
        return descending ? mixed_before(keys[y], keys[x]) : mixed_before(keys[x], keys[y]);
    });
    return picked_elements(items, order);
}

// GRADE (array): the indices that sort it ascending; equal elements keep their order.
Value grade_body(VM&, Args a) { return graded_numbers(a.items(0)); }

Value reverse_body(VM&, Args a) {
    const auto& items = a.items(0);
    return value_new_array(std::vector<Value>(items.rbegin(), items.rend()));
}

// ROTATE (array, count): to the left by count; an empty or non-array first argument
// comes back itself.
Value rotate_body(VM&, Args a) {
    const Value& count_arg = a[1];
    const auto& items = a.items(0);
    const size_t n = items.size();
    if (n == 0) return a[0];
    int64_t count = 0;
    if (count_arg.type == ValueType::ARRAY) {
        const auto& c = value_as_array(count_arg)->items;
        count = c.empty() ? 0 : value_to_int64(c[0]);
    } else {
        count = value_to_int64(count_arg);
    }
    const auto len = static_cast<int64_t>(n);
    const auto s = static_cast<size_t>(((count % len) + len) % len);
    std::vector<Value> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(items[(s + i) % n]);
    return value_new_array(std::move(out));
}

// SHUFFLE (array): Fisher-Yates from the back, drawing from the thread's random source.
// An array that one draw's 15 bits can index takes one draw per swap, reduced modulo
// the bound, so a seed shuffles such an array as it always has; a longer one draws
// every swap uniformly from as many bits as it needs (one draw never picks a position
// from 32,768 on, so those positions took their values from the front only).
Value shuffle_body(VM&, Args a) {
    std::vector<Value> out = a.items(0);
    const bool wide = out.size() > static_cast<size_t>(kRandMax) + 1;
    for (size_t i = out.size(); i-- > 1;) {
        const size_t j = wide ? static_cast<size_t>(rand_below(i + 1)) : static_cast<size_t>(rand_next()) % (i + 1);
        std::swap(out[i], out[j]);
    }
    return value_new_array(std::move(out));
}

// How far ahead of a lookup the slot of a later element is brought in.
constexpr size_t kLookAhead = 8;

Value unique_body(VM&, Args a) {
    const auto& items = a.items(0);
    DisplayIndex seen;
    seen.expect(items.size());
    std::vector<Value> out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i + kLookAhead < items.size()) seen.prefetch(items[i + kLookAhead]);
        if (seen.put(items[i]).second) out.push_back(items[i]);
    }
    return value_new_array(std::move(out));
}

// FIND_IN_ARRAY (First) and COUNT: against the key of the value, made once.
template <bool First>
Value match_body(VM&, Args a) {
    std::string wanted_text, scratch;
    const DisplayKey wanted = display_key(a[1], wanted_text);
    const auto& items = a.items(0);
    int64_t n = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!(display_key(items[i], scratch) == wanted)) continue;
        if (First) return value_from_int64(static_cast<int64_t>(i));
        ++n;
    }
    return value_from_int64(First ? -1 : n);
}

// DIFF (array [, other]): with one argument, that argument itself.
Value diff_body(VM&, Args a) {
    if (!a.has(1)) return a[0];
    const auto& items = a.items(0);
    const auto& other = a.items(1);
    DisplayIndex removed;
    removed.expect(other.size());
    for (size_t i = 0; i < other.size(); ++i) {
        if (i + kLookAhead < other.size()) removed.prefetch(other[i + kLookAhead]);
        removed.put(other[i]);
    }
    std::vector<Value> out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i + kLookAhead < items.size()) removed.prefetch(items[i + kLookAhead]);
        if (removed.find(items[i]) == DisplayIndex::kAbsent) out.push_back(items[i]);
    }
    return value_new_array(std::move(out));
}

constexpr BuiltinRow kRows[] = {
    {"DIFF", 1, 2, diff_body},
    {"REVERSE", 1, 1, reverse_body},
    {"UNIQUE", 1, 1, unique_body},
    {"SHUFFLE", 1, 1, shuffle_body},
    {"FIND_IN_ARRAY", 2, 2, match_body<true>},
    {"GRADE", 1, 1, grade_body},
    {"SORT", 1, 2, sort_body},
    {"XSORT", 1, 3, xsort_body},
    {"ROTATE", 2, 2, rotate_body},
    {"COUNT", 2, 2, match_body<false>},
    {"INDEXOF", 2, 2, match_body<true>},
};

}  // namespace

BuiltinFamily ordering_builtins() { return family_of(kRows); }

}  // namespace zvb
