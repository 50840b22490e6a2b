// Display keys against display texts: two values share a key exactly when their texts
// are the same bytes, over values chosen where the two could part (whole and nearly
// whole numbers, -0.0, texts that look like integers and texts that do not quite), and
// the index numbers keys as a map of the texts would.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "builtins/data/display_keys.h"
#include "engine/convert.h"
#include "unit/engine/test_values.h"

namespace zvb {
namespace {

using namespace zvb::test;

std::vector<Value> tricky_values() {
    std::vector<Value> out;
    const double numbers[] = {0.0, -0.0, 1.0, -1.0, 1e-7, -1e-7, 0.9999999, 1.0000001, 2.5, 1e15, 1e15 + 0.5,
                              9007199254740993.0, 9223372036854775807.0, -9223372036854775808.0, 1e19, 1e300,
                              NAN, -NAN, INFINITY, -INFINITY, 5e-324, 123456.0000004};
    for (double x : numbers) {
        out.push_back(F(x));
        out.push_back(value_from_date(x));
    }
    const int64_t integers[] = {0, 1, -1, 7, 1000000, INT64_MIN, INT64_MAX, 9007199254740993};
    for (int64_t n : integers) out.push_back(I(n));
    const char* texts[] = {"0", "-0", "00", "+1", "1", "-1", "007", "1.0", "1e3", " 1", "1 ", "", "TRUE",
                           "NONE", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                           "-9223372036854775809", "100000000000000000000", "nan", "inf", "[1, 2]", "2.5",
                           "0.000000", "1000000000000000.5", "-", "1-2"};
    for (const char* s : texts) out.push_back(S(s));
    out.push_back(B(true));
    out.push_back(B(false));
    out.push_back(Value());
    out.push_back(value_new_array(std::vector<Value>{I(1), I(2)}));
    out.push_back(value_new_array(std::vector<Value>{}));
    Value f32 = Value::scalar(ValueType::FLOAT32, 0);
    f32.f = 3.0f;
    out.push_back(f32);
    return out;
}

TEST(DisplayKeys, EqualExactlyWhenTheDisplayTextsAre) {
    const std::vector<Value> values = tricky_values();
    for (const Value& a : values) {
        for (const Value& b : values) {
            std::string ta, tb;
            const bool same_key = display_key(a, ta) == display_key(b, tb);
            ASSERT_EQ(same_key, value_to_string(a) == value_to_string(b))
                << show(a) << " against " << show(b);
        }
    }
}

// Random values put and looked up, the index's numbers against a map of texts.
TEST(DisplayKeys, TheIndexNumbersKeysAsAMapOfTheirTextsWould) {
    std::mt19937_64 random(85);
    const std::vector<Value> tricky = tricky_values();
    for (int round = 0; round < 20; ++round) {
        DisplayIndex index;
        std::unordered_map<std::string, size_t> model;
        for (int i = 0; i < 5000; ++i) {
            Value v;
            switch (random() % 4) {
                case 0: v = I(static_cast<int64_t>(random() % 3000) - 1500); break;
                case 1: v = F(static_cast<double>(random() % 3000) / (1 + random() % 3)); break;
                case 2: v = value_from_string(std::to_string(static_cast<int64_t>(random() % 3000) - 1500)); break;
                default: v = tricky[random() % tricky.size()]; break;
            }
            const std::string text = value_to_string(v);
            const auto found = model.find(text);
            if (random() % 3 == 0) {
                ASSERT_EQ(index.find(v), found == model.end() ? DisplayIndex::kAbsent : found->second) << text;
                continue;
            }
            const auto [number, fresh] = index.put(v);
            ASSERT_EQ(fresh, found == model.end()) << text;
            if (fresh) model.emplace(text, model.size());
            ASSERT_EQ(number, model.at(text)) << text;
        }
        ASSERT_EQ(index.size(), model.size());
    }
}

}  // namespace
}  // namespace zvb
