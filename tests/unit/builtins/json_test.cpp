// JSON builtins: the lenient reader's results and its three errors, the writer's
// text and refusals, and round trips of numbers, bytes and nesting.
#include <cmath>
#include <limits>

#include "builtin_harness.h"
#include "builtins/data/json.h"

namespace zvb {
namespace {

using namespace zvb::test;

// Runs JSON.PARSE$ on one string argument and returns the Value itself, so tests can read fields
// such as .d directly.
Value parse(const std::string& text) { return call(json_builtins(), "JSON.PARSE$", {value_from_string(text)}); }
std::string stringify(const Value& v) { return value_text(call(json_builtins(), "JSON.STRINGIFY$", {v})).data(); }
// Returns the error text the parse call raises; ReaderErrors shows the form "#99 JSON.PARSE$:
// <reason> at offset N", and "no error" for input the reader accepts.
std::string parse_error(const std::string& text) {
    return error_of(json_builtins(), "JSON.PARSE$", {value_from_string(text)});
}
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// The writer's counterpart of parse_error; its messages carry no offset.
std::string stringify_error(const Value& v) { return error_of(json_builtins(), "JSON.STRINGIFY$", {v}); }

TEST(Json, ReadsValuesAndForgivesMalformedText) {
    // The reader forgives text that stops early or holds stray characters. An unfinished container
    // is closed with what was read, so "[[1,[2" closes two levels. A value followed by junk ends
    // at the junk: "1-2" gives 1 and "1.2.3" gives 1.2. An unquoted key ends the object. An
    // unknown or short escape keeps its letters without the backslash. A repeated key keeps its
    // first position with its last value. Empty or whitespace-only text, and a non-string
    // argument, give NONE.
    check_cases(json_builtins(), {
        {"JSON.PARSE$", {S("[1, 2.0, 3e2, -4]")}, "ARRAY:[1, 2, 300, -4]"},
        {"JSON.PARSE$", {S("")}, "NONE:NONE"},
        {"JSON.PARSE$", {S(" \t\r\n\v\f")}, "NONE:NONE"},
        {"JSON.PARSE$", {I(42)}, "NONE:NONE"},
        {"JSON.PARSE$", {S("\xEF\xBB\xBF[true]")}, "ARRAY:[TRUE]"},
        {"JSON.PARSE$", {S("tru")}, "BOOLEAN:TRUE"},
        {"JSON.PARSE$", {S("[1 2]")}, "ARRAY:[1]"},
        {"JSON.PARSE$", {S("[1,")}, "ARRAY:[1]"},
        {"JSON.PARSE$", {S("[[1,[2")}, "ARRAY:[[1, [2]]]"},
        {"JSON.PARSE$", {S("{\"a\":1,}")}, "OBJECT:{\"a\": 1}"},
        {"JSON.PARSE$", {S("{\"a\" 1}")}, "OBJECT:{\"a\": 1}"},
        {"JSON.PARSE$", {S("{a:1}")}, "OBJECT:{}"},
        {"JSON.PARSE$", {S("{\"b\":1,\"a\":2,\"b\":3}")}, "OBJECT:{\"b\": 3, \"a\": 2}"},
        {"JSON.PARSE$", {S("\"open")}, "STRING:open"},
        {"JSON.PARSE$", {S("\"a\\x\\/\\\"b\"")}, "STRING:ax/\"b"},
        {"JSON.PARSE$", {S("\"end\\")}, "STRING:end\\"},
        {"JSON.PARSE$", {S("\"\\u12\"")}, "STRING:u12"},
        {"JSON.PARSE$", {S("+5")}, "INT64:5"},
        {"JSON.PARSE$", {S("007")}, "INT64:7"},
        {"JSON.PARSE$", {S("1-2")}, "INT64:1"},
        {"JSON.PARSE$", {S("1.2.3")}, "FLOAT64:1.2"},
        {"JSON.PARSE$", {S(".5")}, "FLOAT64:0.5"},
        {"JSON.PARSE$", {S("1e")}, "FLOAT64:1"},
        {"JSON.PARSE$", {S("-9223372036854775808")}, "INT64:-9223372036854775808"},
        // Past the INT64 range and past the range of doubles: the nearest double, as
        // Python and JavaScript read them.
        {"JSON.PARSE$", {S("9223372036854775808")}, "FLOAT64:9223372036854775808"},
        {"JSON.PARSE$", {S("-99999999999999999999")}, "FLOAT64:-100000000000000000000"},
        {"JSON.PARSE$", {S("[1e400, -1e400, 1e-400]")}, "ARRAY:[inf, -inf, 0]"},
        {"JSON.PARSE$", {S("123456789012345678901234567890e-10")}, "FLOAT64:12345678901234567168"},
    });
    // -1e-400 underflows to zero but keeps its sign, so only signbit can tell it from +0.
    EXPECT_TRUE(std::signbit(parse("-1e-400").d));
    EXPECT_EQ(parse("2e-324").d, 0.0);  // below half the smallest double
    // 2.5e-324 lies above half of denorm_min (about 2.47e-324), so it rounds up to denorm_min
    // instead of 0.
    EXPECT_EQ(parse("2.5e-324").d, std::numeric_limits<double>::denorm_min());
    // Literals near the end never move past it.
    EXPECT_EQ(show(parse("[n")), "ARRAY:[NONE]");
    // A cut-off literal reads as the literal its first letter starts: "n" as null and "f" as
    // false, as "tru" read as true above.
    EXPECT_EQ(show(parse("{\"k\":f")), "OBJECT:{\"k\": FALSE}");
}

TEST(Json, ReadsEscapesAsUtf8AndJoinsSurrogatePairs) {
    EXPECT_EQ(value_text(parse("\"\\u00e9\\u20ac\"")), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(value_text(parse("\"\\ud83d\\ude00\"")), "\xF0\x9F\x98\x80");
    EXPECT_EQ(value_text(parse("\"\\uD83D\\uDE00\"")), "\xF0\x9F\x98\x80");
    EXPECT_EQ(value_text(parse("\"a\\u0000b\"")), std::string("a\0b", 3));
    EXPECT_EQ(value_text(parse("\"\\b\\f\\n\\r\\t\"")), "\b\f\n\r\t");
}

TEST(Json, ReaderErrors) {
    // deep_ok sits exactly at the nesting limit and must be accepted, while too_deep is one level
    // past it; the messages below state that limit as 1000.
    const std::string deep_ok(kJsonMaxDepth, '[');
    const std::string too_deep(kJsonMaxDepth + 1, '[');
    // Each case pairs an input with the complete message expected from it; "no error" marks input
    // the reader must accept.
    struct ErrorCase {
        std::string text, error;
    } cases[] = {
        {"[1,]", "#99 JSON.PARSE$: unexpected character ']' at offset 3"},
        {"x", "#99 JSON.PARSE$: unexpected character 'x' at offset 0"},
        {"-", "#99 JSON.PARSE$: unexpected character '-' at offset 0"},
        {"\xEF\xBB\xBF x", "#99 JSON.PARSE$: unexpected character 'x' at offset 4"},
        {"[e5]", "#99 JSON.PARSE$: bad number 'e5' at offset 1"},
        {"--1", "#99 JSON.PARSE$: bad number '--1' at offset 0"},
        {"+", "#99 JSON.PARSE$: bad number '+' at offset 0"},
        {"\"\\ud83d\"", "#99 JSON.PARSE$: unpaired surrogate '\\ud83d' at offset 1"},
        {"\"\\ud83dx\\ude00\"", "#99 JSON.PARSE$: unpaired surrogate '\\ud83d' at offset 1"},
        {"\"ab\\ude00\"", "#99 JSON.PARSE$: unpaired surrogate '\\ude00' at offset 3"},
        {"\"\\ud83d\\u0041\"", "#99 JSON.PARSE$: unpaired surrogate '\\ud83d' at offset 1"},
        {deep_ok, "no error"},
        {too_deep, "#99 JSON.PARSE$: nesting deeper than 1000 levels at offset 1000"},
        {"[" + repeated("{\"a\":", kJsonMaxDepth), "#99 JSON.PARSE$: nesting deeper than 1000 levels at offset 4996"},
    };
    // Offsets count bytes from the start, byte-order mark included: in "\xEF\xBB\xBF x" the mark
    // takes 0-2 and the space 3, so x is at 4. A surrogate is reported at its backslash. In the
    // object chain, "[" is level 1 and each 5-byte "{\"a\":" adds one, so the "{" of level 1001
    // starts at 1 + 999*5 = 4996. "[1," closes leniently but "[1,]" is an error, and "-" is an
    // unexpected character while "+" is a bad number.
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
    // A missing argument gives error #23, not the reader's #99.
    EXPECT_EQ(error_of(json_builtins(), "JSON.PARSE$", {}), "#23 JSON.PARSE$: expected at least 1 argument(s), got 0");
}

TEST(Json, WritesCompactTextWithEscapes) {
    // Output is compact, with no spaces after ":" or ",". NONE writes as null, and keys keep their
    // insertion order.
    EXPECT_EQ(stringify(M({{"a", I(1)}, {"b", A({S("x"), value_none()})}})), "{\"a\":1,\"b\":[\"x\",null]}");
    EXPECT_EQ(stringify(B(true)), "true");
    // Narrow integer types write their numeric value; a BYTE of 200 stays 200.
    EXPECT_EQ(stringify(typed(ValueType::BYTE, 200)), "200");
    EXPECT_EQ(stringify(typed(ValueType::INT16, -7)), "-7");
    EXPECT_EQ(stringify(value_from_string(std::string("\t\x01\"/\\\b\f\n\r\x1f\x7f\xC3\xA9", 13))),
              "\"\\t\\u0001\\\"/\\\\\\b\\f\\n\\r\\u001f\x7f\xC3\xA9\"");
    EXPECT_EQ(stringify(M({{"k\"ey", A({})}})), "{\"k\\\"ey\":[]}");
}

TEST(Json, FloatsAreWrittenShortestAndReadBackAsTheSameDouble) {
    struct NumberCase {
        double x;
        const char* text;
    } cases[] = {
        {3.0, "3.0"},
        {0.1234567, "0.1234567"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {1e-7, "1e-07"},
        {1e20, "1e+20"},
        {9223372036854775808.0, "9223372036854775808.0"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {123456789012345680.0, "123456789012345680.0"},
    };
    // Each double is written as the shortest text that reads back to the same value. When that
    // text would look like an integer, ".0" is appended, so the round trip yields FLOAT64 rather
    // than INT64. Exponents carry a sign and at least two digits (1e-07, 1e+20).
    for (const auto& c : cases) {
        EXPECT_EQ(stringify(F(c.x)), c.text);
        const Value back = parse(stringify(F(c.x)));
        EXPECT_EQ(back.type, ValueType::FLOAT64) << c.text;
        // The sign is compared on its own because -0.0 == 0.0 would let a lost sign pass the
        // equality check below.
        EXPECT_EQ(std::signbit(back.d), std::signbit(c.x)) << c.text;
        EXPECT_EQ(back.d, c.x) << c.text;
    }
    // A FLOAT32 is widened to double first, so 0.1f writes as that double's shortest text,
    // 0.10000000149011612.
    EXPECT_EQ(stringify(typedf(ValueType::FLOAT32, 0.1)), "0.10000000149011612");
    EXPECT_EQ(stringify(typedf(ValueType::FLOAT16, 1.5)), "1.5");
    // The INT64 extremes write as integers and read back as INT64. By contrast,
    // 9223372036854775808, one past the maximum, reads as FLOAT64.
    for (int64_t n : {int64_t(0), int64_t(-1), std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        const Value back = parse(stringify(I(n)));
        EXPECT_EQ(show(back), show(I(n)));
    }
}

TEST(Json, WriterRefusesWhatJsonCannotHold) {
    const double inf = std::numeric_limits<double>::infinity();
    // Non-finite numbers, dates and tensors have no JSON form and raise #99; the -inf is found
    // even inside an array.
    EXPECT_EQ(stringify_error(F(std::nan(""))), "#99 JSON.STRINGIFY$: NaN cannot be written as JSON");
    EXPECT_EQ(stringify_error(A({F(-inf)})), "#99 JSON.STRINGIFY$: an infinite number cannot be written as JSON");
    EXPECT_EQ(stringify_error(value_from_date(0)), "#99 JSON.STRINGIFY$: a date cannot be written as JSON");
    std::vector<int64_t> shape{2};
    std::vector<double> data{0, 0};
    EXPECT_EQ(stringify_error(value_new_tensor(shape, data)), "#99 JSON.STRINGIFY$: a tensor cannot be written as JSON");

    Value loop = A({I(1)});
    // arr() gives the array's own storage, so pushing a map that holds loop makes the array
    // reachable from itself.
    loop.arr()->items.push_back(M({{"back", loop}}));
    EXPECT_EQ(stringify_error(loop), "#99 JSON.STRINGIFY$: the value contains itself");
    loop.arr()->items.clear();  // break the cycle so the test leaks nothing

    // One shared child written twice is no cycle.
    Value child = A({I(1)});
    // A child reached twice side by side is written twice. Cycle detection must therefore reject
    // only values still open on the current nesting path, not every value seen before.
    EXPECT_EQ(stringify(A({child, child})), "[[1],[1]]");

    Value deep = A({});
    // deep starts at one level and each of the kJsonMaxDepth - 1 wraps adds one, giving exactly
    // the limit; A({deep}) is one level past it.
    for (int i = 1; i < kJsonMaxDepth; ++i) deep = A({deep});
    EXPECT_EQ(stringify_error(deep), "no error");
    EXPECT_EQ(stringify_error(A({deep})), "#99 JSON.STRINGIFY$: nesting deeper than 1000 levels");
}

TEST(Json, RoundTripsKeepBytesOrderAndStructure) {
    std::string every_byte;
    // All 256 byte values, including sequences that are not valid UTF-8, survive stringify then
    // parse unchanged.
    for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
    EXPECT_EQ(value_text(parse(stringify(value_from_string(every_byte)))), every_byte);

    const std::string text =
        "{\"z\":[1,2.5,\"\xF0\x9F\x98\x80\",{\"nested\":[[],{}]}],\"a\":null,\"m\":{\"t\":true,\"f\":false},"
        "\"big\":1e+300,\"tiny\":1e-300,\"neg\":-12}";
    // The exact text comes back. Reading therefore keeps key order, and writing reproduces 1e+300,
    // 1e-300, the raw emoji bytes and the empty containers byte for byte.
    EXPECT_EQ(stringify(parse(text)), text);

    // A wide object keeps first positions and last values like a small one.
    std::string wide = "{";
    // Keys k0..k39 plus repeats of k3 and k39 give 42 pairs. The repeats overwrite in place, so 40
    // entries remain, with k3 still at index 3 and k39 at 39.
    for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    wide += "\"k3\":-3,\"k39\":-39}";
    Value map = parse(wide);
    ASSERT_EQ(value_as_object(map)->entries.size(), 40u);
    EXPECT_EQ(value_as_object(map)->entries[3].value.i, -3);
    EXPECT_EQ(value_as_object(map)->entries[39].value.i, -39);
}

}  // namespace
}  // namespace zvb
