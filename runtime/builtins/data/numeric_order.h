// The numeric order of SORT, XSORT and GRADE, and the sorting of whole arrays by it.
//
// The order reads values with value_to_double (strings, arrays, maps and NONE count 0),
// but INT64 values exactly (two integers above 2^53 that read as one double keep their
// order, and an INT64 against a double compares by value), and places NaN after every
// number, NaNs equal among themselves (number_before), so that every sort is a strict
// weak ordering and always finishes; a descending sort is the exact reverse, NaNs first.
//
// SORT and GRADE turn each element into a 64-bit key of the same order once
// (radix_sort.h) and sort the keys: an array of INT64s, or of plain FLOAT64s, comes back
// from its sorted keys alone, any other with each key's index. Input already in order,
// or in falling order, is seen in one pass; GRADE writes its answer in that pass. The few arrays without exact keys (an INT64
// past 2^53 beside other numbers) are sorted by comparing (key, index) pairs. GRADE
// breaks ties by index, so equal elements keep their input order.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/value.h"

namespace zvb {

// The numeric order of doubles, for the sorting builtins and MEDIAN: a strict weak
// ordering in which every NaN comes after every number and NaNs are equal among
// themselves.
inline bool number_before(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

// An element's place in the numeric order: INT64 values keep their exact integer,
// since above 2^53 neighbouring integers read as the same double (nanosecond times,
// 64-bit ids); every other value is its double.
struct NumberKey {
    double number;
    int64_t whole;
    bool is_whole;
    size_t index;
};

NumberKey number_key(const Value& v, size_t index);
// The numeric order of two keys, NaN after every number (as number_before).
bool key_before(const NumberKey& x, const NumberKey& y);

// The elements in numeric order, ascending or descending (unstable), NaNs last or
// (descending) first, in their input order: SORT of numbers.
Value sorted_numbers(const std::vector<Value>& items, bool descending);
// The indices of the elements in ascending numeric order, equal elements in their
// input order, NaNs last: GRADE.
Value graded_numbers(const std::vector<Value>& items);

}  // namespace zvb
