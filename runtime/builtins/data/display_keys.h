// Equality by display text (value_to_string), the equality of UNIQUE, DIFF, COUNT,
// FIND_IN_ARRAY, TALLY, AGG and GROUPBY, without making the text where it need not be
// made: INT64 1, FLOAT64 1.0 and the STRING "1" are one key.
//
// A value whose display text is the decimal text of an INT64 ("0", "-12", never "-0",
// "+1" or "007") keys as that integer: integers by value, whole numbers of the float
// types (|x| below 2^63; -0.0 displays as "-0"), STRINGs holding such a text, and other
// values whose text comes out so (1E-9 displays as "0", a date outside the years it is
// shown in as its number). Every other value
// keys as its display text, a STRING as its own bytes. So two values share a key
// exactly when their display texts are the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/value.h"

namespace zvb {

struct DisplayKey {
    bool whole = false;  // `number` is the key; else `text`
    int64_t number = 0;
    std::string_view text;  // into the value's own string, or into a text the caller keeps
    bool operator==(const DisplayKey& o) const {
        return whole == o.whole && (whole ? number == o.number : text == o.text);
    }
};

// The key of v. A text that has to be made is made into `made`, which the key's text
// then points into (so it must outlive the key's use).
DisplayKey display_key(const Value& v, std::string& made);

// Keys seen, each numbered in the order it was first put: a hash index for the sets
// and groups of the builtins above. The values put must outlive the index only as far
// as the index keeps them itself (a STRING's text is kept with its value).
class DisplayIndex {
public:
    static constexpr size_t kAbsent = static_cast<size_t>(-1);

    // Room for this many keys of either kind without growing, taken when the first
    // key of the kind comes: a caller that knows how many values it will put says so.
    void expect(size_t count) { expected_ = count; }
    // The number of v's key, and whether it was put just now.
    std::pair<size_t, bool> put(const Value& v);
    // The number of v's key, or kAbsent.
    size_t find(const Value& v) const;
    // Starts bringing in the slot of an integer that a put or find will soon look up:
    // its home is scattered, so walking an array with this a few elements ahead keeps
    // the memory busy instead of waiting on each slot in turn.
    void prefetch(const Value& v) const;
    size_t size() const { return size_; }

private:
    struct NumberSlot {
        int64_t number;
        uint32_t entry;  // 1 + the key's number; 0: empty
    };
    struct TextSlot {
        uint64_t hash;
        std::string_view text;
        uint32_t entry;
    };
    // Open addressing with linear probing, at most half full; the slot of the key, or
    // the empty slot where it would go.
    size_t number_slot(int64_t number) const;
    size_t text_slot(std::string_view text, uint64_t hash) const;
    void grow_numbers();
    void grow_texts();

    std::vector<NumberSlot> numbers_;
    int number_bits_ = 0;  // numbers_ has 2^number_bits_ slots
    std::vector<TextSlot> texts_;
    size_t number_count_ = 0, text_count_ = 0, size_ = 0, expected_ = 0;
    std::vector<Value> kept_values_;   // the STRINGs whose texts the index points into
    std::deque<std::string> kept_texts_;  // the texts it made
    mutable std::string scratch_;
};

}  // namespace zvb
