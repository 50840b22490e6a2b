// The native prelude: arrays, strings and numbers, whole-file reading and the error
// model (a pending error ends the program with "Unhandled exception: " and exit 1).
// The pending error is never cleared, so every case that raises one runs in a death
// test's child process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "prelude/prelude.h"
#include "rules_support.h"

namespace {

// Builds an array holding a fresh copy of each string and marks it as a string array. The caller
// owns the copies and frees them with narray_free(..., true), as ReverseFilterJoin does for its
// texts.
NativeArray* strings(std::initializer_list<const char*> values) {
    NativeArray* a = narray_new(static_cast<int64_t>(values.size()));
    int64_t i = 0;
    for (const char* s : values) narray_set(a, i++, ptr_bits(cstr_dup(s)));
    narray_mark_strings(a);
    return a;
}

// Turns a heap string returned by the prelude into a std::string and frees it, so the caller must
// pass memory from malloc. A null result becomes "(null)", which makes a missing string show up in
// a failure message instead of crashing the std::string constructor.
std::string take(char* s) {
    std::string r = s ? s : "(null)";
    std::free(s);
    return r;
}

TEST(PreludeArrays, AppendCopiesAndLeavesTheOldArray) {
    // Appending to a null array yields a new one-element array with no flags set.
    NativeArray* one = narray_append(nullptr, num_bits(7.0));
    ASSERT_EQ(narray_len(one), 1);
    EXPECT_EQ(one->flags, 0);
    // Appending builds a new array rather than growing the old one, so one keeps its single
    // element and both arrays must be freed.
    NativeArray* two = narray_append(one, num_bits(8.0));
    EXPECT_EQ(narray_len(one), 1);
    EXPECT_EQ(bits_num(narray_get(one, 0)), 7.0);
    ASSERT_EQ(narray_len(two), 2);
    EXPECT_EQ(bits_num(narray_get(two, 1)), 8.0);
    narray_free(one, false);
    narray_free(two, false);
}

TEST(PreludeArrays, IndexOutOfRangeReadsZeroAndWritesNothing) {
    NativeArray* a = number_literal({1, 2, 3});
    // -1, 3 and INT64_MAX all fall outside the three elements. Each read gives 0, each write is
    // dropped and the tagged read reports kind 1.
    for (int64_t index : {int64_t{-1}, int64_t{3}, INT64_MAX}) {
        EXPECT_EQ(narray_get(a, index), 0u) << index;
        narray_set(a, index, num_bits(9.0));
        // Starting kind at -1 proves the tagged read writes it even for a bad index.
        int32_t kind = -1;
        EXPECT_EQ(narray_get_tagged(a, index, &kind), 0u);
        EXPECT_EQ(kind, 1);
    }
    // A total still at 6 shows that none of the writes to bad indexes reached a real slot.
    EXPECT_EQ(bits_num(narray_get(a, 0)) + bits_num(narray_get(a, 1)) + bits_num(narray_get(a, 2)), 6.0);
    EXPECT_EQ(narray_len(nullptr), 0);
    narray_free(a, false);
}

TEST(PreludeArrays, MaxMinOverFlatAndNestedArrays) {
    NativeArray* empty = narray_new(0);
    NativeArray* pair = number_literal({200, 240});
    // Each row of board is its own number array, and the outer array stores their pointers.
    NativeArray* board = narray_new(2);
    narray_set(board, 0, ptr_bits(number_literal({0, 3, -1})));
    narray_set(board, 1, ptr_bits(number_literal({12, 5})));
    // Once marked nested, max and min look inside the rows: 12 comes from the second row and -1
    // from the first.
    narray_mark_nested(board);
    struct Case {
        const NativeArray* a;
        double max, min;
    } cases[] = {{nullptr, 0, 0}, {empty, 0, 0}, {pair, 240, 200}, {board, 12, -1}};
    // A null array and an empty one both report 0 for max and min.
    for (const Case& c : cases) {
        EXPECT_EQ(narray_max(c.a), c.max);
        EXPECT_EQ(narray_min(c.a), c.min);
    }
    narray_free(empty, false);
    narray_free(pair, false);
    // Only board is freed with true, which also releases its two inner rows.
    narray_free(board, true);
}

TEST(PreludeArrays, ReverseFilterJoin) {
    NativeArray* a = number_literal({1, 2, 3, 4});
    // Reverse returns a new array and leaves a as it was, which is why the filter below still
    // yields 2 then 4.
    NativeArray* r = narray_reverse(a);
    EXPECT_EQ(take(narray_join(r, ",")), "4,3,2,1");
    // The filter keeps each element for which the callback returns a nonzero number, and a null
    // separator joins with nothing, giving "24".
    NativeArray* even = narray_filter([](double x) { return std::fmod(x, 2.0) == 0.0 ? 1.0 : 0.0; }, a);
    EXPECT_EQ(take(narray_join(even, nullptr)), "24");
    NativeArray* none = narray_filter([](double) { return 0.0; }, a);
    EXPECT_EQ(narray_len(none), 0);
    NativeArray* texts = strings({"A", "B"});
    EXPECT_EQ(take(narray_join(texts, "\n")), "A\nB");
    // An empty array and a null one both join to an empty string, not to null.
    EXPECT_EQ(take(narray_join(none, "\n")), "");
    EXPECT_EQ(take(narray_join(nullptr, ",")), "");
    // Numbers join in the same text form that num_to_str gives: whole values without a fraction
    // and large ones in exponent form.
    NativeArray* fractions = number_literal({0.5, -2, 1e20});
    EXPECT_EQ(take(narray_join(fractions, "; ")), "0.5; -2; 1e+20");
    // The number arrays own no pointers and are freed with false. texts owns its string copies and
    // is freed with true.
    for (NativeArray* x : {a, r, even, none, fractions}) narray_free(x, false);
    narray_free(texts, true);
}

TEST(PreludeArrays, ElementsReadAsNumbersByKind) {
    // Each slot here has its own kind byte that says how to read the slot's raw bits.
    NativeArray* mixed = narray_new(4);
    mixed->kinds = static_cast<uint8_t*>(std::malloc(4));
    mixed->flags = 1 | 2 | 8;
    // The kind order follows the stores below: a string pointer, a raw int64, a double and an
    // inner array.
    const uint8_t kinds[] = {2, 0, 1, 3};
    std::memcpy(mixed->kinds, kinds, 4);
    char* text = cstr_dup("  12abc");
    NativeArray* inner = narray_new(1);
    narray_set(mixed, 0, ptr_bits(text));
    narray_set(mixed, 1, static_cast<uint64_t>(int64_t{-5}));
    narray_set(mixed, 2, num_bits(2.5));
    narray_set(mixed, 3, ptr_bits(inner));
    // The text reads as 12 because leading spaces are skipped and parsing stops at the first
    // character that is not part of a number. The inner array reads as 0, and the fifth value
    // checks index 4, past the end, which also reads as 0.
    const double expected[] = {12.0, -5.0, 2.5, 0.0, 0.0};
    for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(narray_get_number(mixed, i), expected[i]) << i;
    narray_free(mixed, true);  // frees the string and the inner array by their kinds
}

TEST(PreludeMaps, SetReplacesAnEqualKeyAndGrows) {
    NativeMap* m = nmap_new();
    // A fresh map has no entries and no storage.
    EXPECT_EQ(m->count + m->capacity, 0);
    nmap_set(m, "x", 1, 0);
    // Setting an existing key replaces its value and kind in place, so the count stays at 1.
    nmap_set(m, "x", 2, 1);
    EXPECT_EQ(m->count, 1);
    EXPECT_EQ(m->values[0], 2u);
    EXPECT_EQ(m->kinds[0], 1);
    // The keys "0" to "8" all differ from "x", giving ten entries; by then the capacity has grown
    // to 16.
    for (int i = 0; i < 9; ++i) nmap_set(m, std::to_string(i).c_str(), 0, 0);
    EXPECT_EQ(m->count, 10);
    EXPECT_EQ(m->capacity, 16);
    // The map is torn down with free, part by part: each key string, then the key, value and kind
    // arrays, then the map itself.
    for (int64_t i = 0; i < m->count; ++i) std::free(m->keys[i]);
    std::free(m->keys);
    std::free(m->values);
    std::free(m->kinds);
    std::free(m);
}

TEST(PreludeNumbers, NumberToText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        const char* text;
    } cases[] = {{9999.0, "9999"}, {2.5, "2.5"},      {1e15, "1e+15"},          {-3.0, "-3"},
                 {-0.0, "0"},      {0.5, "0.5"},      {1234567.0, "1234567"},   {999999999999999.0, "999999999999999"},
                 {1e300, "1e+300"}, {inf, "inf"},     {-inf, "-inf"}};
    // Whole numbers print without a fraction up to 999999999999999, while 1e15 already switches to
    // exponent form. -0 prints as 0, and the infinities print as inf and -inf.
    for (const Case& c : cases) EXPECT_EQ(take(num_to_str(c.x)), c.text) << c.x;
    // NaN is accepted with or without a sign, since the C library may print its sign bit.
    std::string n = take(num_to_str(nan));
    EXPECT_TRUE(n == "nan" || n == "-nan") << n;
    // INT64_MIN has no positive counterpart in int64_t, which makes it the hard case for printing.
    EXPECT_EQ(take(int_to_str(INT64_MIN)), "-9223372036854775808");
}

TEST(PreludeNumbers, TruncationIsDefinedForEveryDouble) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        int64_t i64, i32;
    } cases[] = {
        {-0.5, 0, 0},
        {3.99, 3, 3},
        {-2.5, -2, -2},
        {nan, 0, 0},
        {inf, INT64_MAX, INT32_MAX},
        {-inf, INT64_MIN, INT32_MIN},
        {1e300, INT64_MAX, INT32_MAX},
        {-9223372036854775808.0, INT64_MIN, INT32_MIN},
        {2147483647.9, 2147483647, INT32_MAX},
        {3e9, 3000000000, INT32_MAX},
        {-2147483648.7, -2147483648, INT32_MIN},
        {-3e9, -3000000000, INT32_MIN},
    };
    // Conversion truncates toward zero, NaN becomes 0, and anything past a type's range saturates
    // at its limit. For example, 3e9 fits in int64 as 3000000000 but clamps to INT32_MAX, while
    // 2147483647.9 truncates to exactly INT32_MAX.
    for (const Case& c : cases) {
        EXPECT_EQ(num_to_int64(c.x), c.i64) << c.x;
        EXPECT_EQ(num_to_int32(c.x), c.i32) << c.x;
    }
}

TEST(PreludeStrings, TextToNumberAndComparisons) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"12abc", 12.0}, {"", 0.0}, {"  7", 7.0}, {"-1.5e2x", -150.0}, {"abc", 0.0}, {nullptr, 0.0}};
    // Parsing reads the leading number and ignores the rest. Spaces before it are skipped,
    // "-1.5e2x" gives -150 because the exponent is read, and empty, non-numeric or null text gives
    // 0.
    for (const Case& c : cases) EXPECT_EQ(str_to_num(c.text), c.value) << (c.text ? c.text : "(null)");

    char* line_end = chr_str(10);
    EXPECT_STREQ(line_end, "\n");
    // chr_str(0) returns a string that compares unequal to the empty string yet equal to itself,
    // so cstr_equal tells it apart from a bare terminator.
    char* nul = chr_str(0);
    char* empty = cstr_dup("");
    char* play1 = cstr_dup("play");
    char* play2 = cstr_concat("pl", "ay");
    EXPECT_EQ(cstr_equal(nul, empty), 0);
    EXPECT_EQ(cstr_equal(nul, nul), 1);
    // A null string never equals the empty string.
    EXPECT_EQ(cstr_equal(nullptr, empty), 0);
    EXPECT_EQ(cstr_equal(play1, play2), 1);
    EXPECT_EQ(cstr_equal(play1, "pla"), 0);
    EXPECT_EQ(take(chr_str(0x141)), "A");  // the low byte
    for (char* x : {line_end, empty, play1, play2}) std::free(x);
    // nul stays: its address is registered as a binary string for good
}

// Writes the bytes to a temporary file and reads them back through load_text_file.
std::string load_bytes(const std::string& bytes) {
    char path[] = "/tmp/veer_text_XXXXXX";
    int fd = mkstemp(path);
    // EXPECT is used instead of ASSERT because ASSERT macros only compile in functions that return
    // void.
    EXPECT_GE(fd, 0);
    std::FILE* f = fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // The text is read and freed before the temporary file is removed.
    std::string text = take(load_text_file(path));
    std::remove(path);
    return text;
}

TEST(PreludeFiles, WholeFileTextIsDecodedFromUtf16) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes, text;
    } cases[] = {
        {"plain", "JON;12000\nABE;8400", "JON;12000\nABE;8400"},
        {"CRLF kept", "a\r\nb", "a\r\nb"},
        {"empty", "", ""},
        {"LE mark", "\xFF\xFEH\0\xE9\0"s, "H\xC3\xA9"},
        {"BE mark", "\xFE\xFF\0H\0i"s, "Hi"},
        {"LE pattern", "a\0b\0c\0d\0"s, "abcd"},
        {"BE pattern", "\0a\0b\0c"s, "abc"},
        {"pattern needs 4 bytes", "a\0"s, "a"},  // passes unchanged, cut at its NUL
        {"mixed zeros pass", "a\0\0b"s, "a"},
        {"surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"odd last byte dropped", "\xFF\xFE" "A\0B"s, "A"},
        {"cut at the first NUL", "ab\0cd"s, "ab"},
    };
    // A byte-order mark picks the byte order. Without a mark, zeros at every odd offset or at
    // every even offset, over at least four bytes, also mark UTF-16. Decoded text comes back as
    // UTF-8, with a surrogate pair joined into one four-byte character and an odd trailing byte
    // dropped. Anything else passes unchanged and is cut at its first NUL.
    for (const Case& c : cases) EXPECT_EQ(load_bytes(c.bytes), c.text) << c.what;
    // A file that cannot be opened gives an empty string, not null; take would show a null result
    // as "(null)".
    EXPECT_EQ(take(load_text_file("/nonexistent/veer/file.txt")), "");
}

// A FIFO nobody writes to, an endless device and a folder read as files that cannot be
// opened; none of them waits (the alarm ends a test that does) or reads without end.
TEST(PreludeFiles, OnlyARegularFileIsRead) {
    char folder[] = "/tmp/veer_special_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // If a read blocks, SIGALRM ends the process after 20 seconds, failing the test instead of
    // hanging the run.
    alarm(20);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string(folder)})
        EXPECT_EQ(take(load_text_file(path.c_str())), "") << path;
    // The alarm is cancelled so that it cannot fire later in the run.
    alarm(0);
    std::remove(fifo.c_str());
    // The folder can only be removed after the FIFO inside it is gone.
    rmdir(folder);
}

TEST(PreludeSystem, TimerCommandLineAndFolders) {
    double t0 = timer_ms();
    sleep_ms(5);
    // timer_ms counts milliseconds, so at least 5 must pass across the sleep.
    EXPECT_GE(timer_ms() - t0, 5.0);
    char arg0[] = "veer", arg1[] = "shot";
    char* argv[] = {arg0, arg1};
    // command_args reads back what set_command_line stored, with the program name at index 0 and
    // "shot" at index 1.
    set_command_line(2, argv);
    NativeArray* args = command_args();
    ASSERT_EQ(narray_len(args), 2);
    EXPECT_EQ(args->flags & 3, 3);
    EXPECT_STREQ(bits_str(narray_get(args, 1)), "shot");
    // The argument array owns its strings, so it is freed with true.
    narray_free(args, true);
    char dir[] = "/tmp/veer_dir_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string sub = std::string(dir) + "/tmp";
    make_dir(sub.c_str());
    make_dir(sub.c_str());  // existing: no error
    // Removing the subfolder must succeed, which proves that make_dir created it.
    EXPECT_EQ(std::remove(sub.c_str()), 0);
    // The parent goes last, because remove fails on a folder that still has entries.
    std::remove(dir);
}

// ---- the error model ------------------------------------------------------------

class PreludeErrors : public ::testing::Test {
protected:
    // The threadsafe style re-runs the test binary for each death test, so each child starts from
    // the program's initial state instead of inheriting a copy of this process.
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A procedure that nests itself `levels` deep; the deepest level reached is kept.
int64_t deepest = 0;
// Each level records itself in deepest before calling the next, so deepest shows how many levels
// PROC_ENTER let run.
void nest(int64_t level, int64_t levels) {
    PROC_ENTER();
    if (level > deepest) deepest = level;
    if (level < levels) STMT(nest(level + 1, levels));
}

TEST_F(PreludeErrors, TwoHundredFiftySixNestedCallsSucceed) {
    deepest = 0;
    nest(1, 256);
    EXPECT_EQ(deepest, 256);
    EXPECT_EQ(pending_error(), 0);
    // This second full run only passes if each return gave its level back; a depth count left over
    // from the first run would overflow here.
    nest(1, 256);  // the depth came back to 0
    EXPECT_EQ(pending_error(), 0);
}

TEST_F(PreludeErrors, TheTwoHundredFiftySeventhCallIsRefusedAndEndsTheProgram) {
    // In the child, 300 levels are requested but the body runs only down to level 256. Exit code 3
    // flags any other depth, and exit 0 means no error was pending, so only the reported overflow
    // matches exit code 1 and the message.
    EXPECT_EXIT(
        {
            deepest = 0;
            nest(1, 300);
            if (deepest != 256) std::exit(3);
            if (check_last_error()) die_unhandled();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^Unhandled exception: Stack overflow: recursion too deep\n$");
}

TEST_F(PreludeErrors, AFailingBuiltinEndsTheProgram) {
    // With no SCREEN call made, RECT fails with its own message. The error only ends the program
    // once check_last_error sees it and die_unhandled reports it.
    EXPECT_EXIT(
        {
            ctx = zvrt_init();
            call_f64("RECT", {arg_int(0), arg_int(0), arg_int(5), arg_int(5), arg_int(1)});
            if (check_last_error()) die_unhandled();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^Unhandled exception: RECT: no screen \\(call SCREEN first\\)\n$");
}

// An error stays pending when a later call of the same statement succeeds, and the
// first error is the one reported.
TEST_F(PreludeErrors, TheFirstErrorOfAStatementIsKept) {
    // The unknown function and the one-argument RECT both fail, and a total of 2 requires them to
    // add nothing, so ABS still runs after them. SPLIT also works while the first error stays
    // pending, and only that first message is printed.
    EXPECT_EXIT(
        {
            ctx = zvrt_init();
            double r = call_f64("NO.SUCH.BUILTIN") + call_f64("RECT", {arg_int(0)}) +
                       call_f64("ABS", {arg_num(-2.0)});
            if (r != 2.0) std::exit(3);
            NativeArray* a = call_arr("SPLIT", {arg_str("a;b"), arg_str(";")});
            if (narray_len(a) != 2) std::exit(4);
            narray_free(a, true);
            if (check_last_error()) die_unhandled();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^Unhandled exception: Undefined function: NO.SUCH.BUILTIN\n$");
}

TEST_F(PreludeErrors, DivisionByZeroEndsAtOnce) {
    // Division by zero exits on its own; no check_last_error call is needed for the process to end
    // with code 1.
    EXPECT_EXIT(division_by_zero(), ::testing::ExitedWithCode(1), "^Unhandled exception: Division by zero\n$");
}

// A 600-byte message keeps its first 511 bytes and its code 1; exit code 3 marks any other length
// or code.
TEST_F(PreludeErrors, AMessageIsCutAt511Bytes) {
    EXPECT_EXIT(
        {
            std::string long_text(600, 'x');
            set_pending_error(long_text.c_str(), 1);
            if (std::strlen(pending_error_message()) != 511 || pending_error() != 1) std::exit(3);
            die_unhandled();
        },
        ::testing::ExitedWithCode(1), "^Unhandled exception: x{511}\n$");
}

}  // namespace
