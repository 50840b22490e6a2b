// Ordering, searching and set operations.
//
// Orders. The numeric order reads values with value_to_double (strings, arrays, maps
// and NONE count 0), but INT64 values exactly (two integers above 2^53 that read as one
// double keep their order, and an INT64 against a double compares by value), and
// places NaN after every number, NaNs equal among themselves (number_before), so that
// every sort is a strict weak ordering and always finishes; a descending sort is the
// exact reverse, NaNs first. The text order compares bytes as
// unsigned. XSORT's value_less puts every non-STRING before every STRING.
//
// Sorts compute each element's key once and sort (key, index) pairs, then build the
// result from the indices: no Value is copied or converted per comparison. GRADE
// breaks ties by index, so equal elements keep their input order.
//
// Equality is by display text (value_to_string): UNIQUE and DIFF keep a hash set of
// the texts seen, FIND_IN_ARRAY and COUNT compare against one text.
//
// XSORT's column mode reads a row's cell at the column; a row that is not an array,
// a row without that cell, or a negative column reads as NONE (which counts 0).
#include "builtins/data/ordering.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>

#include "builtins/data/array_common.h"
#include "builtins/data/random_source.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

const Value& kNone = process_lifetime<const Value>();

Value pick(const std::vector<Value>& items, const std::vector<size_t>& order) {
    std::vector<Value> out;
    out.reserve(order.size());
    for (size_t i : order) out.push_back(items[i]);
    return value_new_array(std::move(out));
}

// An element's place in the numeric order: INT64 values keep their exact integer,
// since above 2^53 neighbouring integers read as the same double (nanosecond times,
// 64-bit ids); every other value is its double.
struct NumberKey {
    double number;
    int64_t whole;
    bool is_whole;
    size_t index;
};

NumberKey number_key(const Value& v, size_t index) {
    if (v.type == ValueType::INT64) return {static_cast<double>(v.i), v.i, true, index};
    return {v.type == ValueType::FLOAT64 ? v.d : value_to_double(v), 0, false, index};
}

// Whether the INT64 i lies below (or, with `above`, above) the number d (not NaN),
// exactly.
bool whole_beside(int64_t i, double d, bool above) {
    if (d >= 9223372036854775808.0) return !above;
    if (d < -9223372036854775808.0) return above;
    const double di = static_cast<double>(i);  // rounding keeps the order: it decides where it differs
    if (di != d) return above ? di > d : di < d;
    const auto dd = static_cast<int64_t>(d);  // d is whole here, and inside the range
    return above ? i > dd : i < dd;
}

// The numeric order of two keys, NaN after every number (as number_before).
bool key_before(const NumberKey& x, const NumberKey& y) {
    if (x.is_whole && y.is_whole) return x.whole < y.whole;
    if (!x.is_whole && !y.is_whole) return number_before(x.number, y.number);
    if (x.is_whole) return std::isnan(y.number) || whole_beside(x.whole, y.number, false);
    return !std::isnan(x.number) && whole_beside(y.whole, x.number, true);
}

// The indices of items in numeric order (ascending, or its reverse); ties broken by
// index when stable (ascending only).
std::vector<size_t> numeric_order(const std::vector<Value>& items, bool descending, bool stable) {
    std::vector<NumberKey> keys(items.size());
    bool any_nan = false, all_whole = true;
    for (size_t i = 0; i < items.size(); ++i) {
        keys[i] = number_key(items[i], i);
        any_nan |= std::isnan(keys[i].number);
        all_whole &= keys[i].is_whole;
    }
    // The NaNs go to the end in index order; the rest is then sorted, and a descending
    // order puts the NaNs in front. Integers alone (the common case) compare as such.
    const auto numbers_end =
        any_nan ? std::stable_partition(keys.begin(), keys.end(),
                                        [](const NumberKey& k) { return !std::isnan(k.number); })
                : keys.end();
    auto before = [all_whole](const NumberKey& x, const NumberKey& y) {
        return all_whole ? x.whole < y.whole : key_before(x, y);
    };
    if (stable)
        std::sort(keys.begin(), numbers_end, [&](const NumberKey& x, const NumberKey& y) {
            return before(x, y) || (!before(y, x) && x.index < y.index);
        });
    else if (descending)
        std::sort(keys.begin(), numbers_end, [&](const NumberKey& x, const NumberKey& y) { return before(y, x); });
    else
        std::sort(keys.begin(), numbers_end, before);
    if (descending) std::rotate(keys.begin(), numbers_end, keys.end());
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return order;
}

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
    if (items.empty() || items[0].type != ValueType::STRING)
        return pick(items, numeric_order(items, descending, false));
    std::vector<TextKey> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) keys.push_back(text_key(value_text(items[i]), i));
    std::sort(keys.begin(), keys.end(), [descending](const TextKey& x, const TextKey& y) {
        return descending ? text_key_before(y, x) : text_key_before(x, y);
    });
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return pick(items, order);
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
    return pick(items, order);
}

// GRADE (array): the indices that sort it ascending; equal elements keep their order.
Value grade_body(VM&, Args a) {
    const std::vector<size_t> order = numeric_order(a.items(0), false, true);
    std::vector<Value> out;
    out.reserve(order.size());
    for (size_t i : order) out.push_back(value_from_int64(static_cast<int64_t>(i)));
    return value_new_array(std::move(out));
}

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

Value unique_body(VM&, Args a) {
    std::unordered_set<std::string> seen;
    std::vector<Value> out;
    for (const Value& v : a.items(0))
        if (seen.insert(value_to_string(v)).second) out.push_back(v);
    return value_new_array(std::move(out));
}

Value find_body(VM&, Args a) {
    const std::string wanted = a.display(1);
    const auto& items = a.items(0);
    for (size_t i = 0; i < items.size(); ++i)
        if (value_to_string(items[i]) == wanted) return value_from_int64(static_cast<int64_t>(i));
    return value_from_int64(-1);
}

Value count_body(VM&, Args a) {
    const std::string wanted = a.display(1);
    int64_t n = 0;
    for (const Value& v : a.items(0)) n += value_to_string(v) == wanted;
    return value_from_int64(n);
}

// DIFF (array [, other]): with one argument, that argument itself.
Value diff_body(VM&, Args a) {
    if (!a.has(1)) return a[0];
    std::unordered_set<std::string> removed;
    for (const Value& v : a.items(1)) removed.insert(value_to_string(v));
    std::vector<Value> out;
    for (const Value& v : a.items(0))
        if (!removed.count(value_to_string(v))) out.push_back(v);
    return value_new_array(std::move(out));
}

constexpr BuiltinRow kRows[] = {
    {"DIFF", 1, 2, diff_body},
    {"REVERSE", 1, 1, reverse_body},
    {"UNIQUE", 1, 1, unique_body},
    {"SHUFFLE", 1, 1, shuffle_body},
    {"FIND_IN_ARRAY", 2, 2, find_body},
    {"GRADE", 1, 1, grade_body},
    {"SORT", 1, 2, sort_body},
    {"XSORT", 1, 3, xsort_body},
    {"ROTATE", 2, 2, rotate_body},
    {"COUNT", 2, 2, count_body},
    {"INDEXOF", 2, 2, find_body},
};

}  // namespace

BuiltinFamily ordering_builtins() { return family_of(kRows); }

}  // namespace zvb
