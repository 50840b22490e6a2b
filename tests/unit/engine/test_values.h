// Small builders for engine tests.
#pragma once

#include <initializer_list>
#include <string>

#include "engine/convert.h"
#include "engine/value.h"

namespace zvb::test {

// Each one-letter builder wraps one engine constructor, so a test can write a literal such as
// A({I(1), S("x")}) inline.
inline Value I(int64_t n) { return value_from_int64(n); }
inline Value F(double x) { return value_from_double(x); }
inline Value S(const char* s) { return value_from_string(s); }
inline Value B(bool b) { return value_from_bool(b); }
inline Value A(std::initializer_list<Value> items) { return value_new_array(std::vector<Value>(items)); }
// Entries go in list order through object_set, so a key given twice keeps its first place and
// takes the later value.
inline Value M(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value m = value_new_object();
    for (const auto& e : entries) object_set(m.obj(), e.first, e.second);
    return m;
}
// Makes the integer first and then casts it to the tag t, so the cast's conversion rules decide
// what the result holds.
inline Value typed(ValueType t, int64_t n) { return cast_value(value_from_int64(n), static_cast<uint8_t>(t)); }
inline Value typedf(ValueType t, double x) { return cast_value(value_from_double(x), static_cast<uint8_t>(t)); }

// "TYPE:display" — one string that pins both the tag and the text.
inline std::string show(const Value& v) { return std::string(value_type_name(v.type)) + ":" + value_to_string(v); }

}  // namespace zvb::test
