// Regular expressions: both families' results, the successive-match and replacement
// rules, failures turned into results, long texts, and the bounded pattern cache.
#include <thread>

#include "builtin_harness.h"
#include "builtins/data/regex.h"
#include "builtins/data/regex_engine.h"

namespace zvb {
namespace {

using namespace zvb::test;

void check(const std::vector<Case>& cases) { check_cases(regex_builtins(), cases); }

TEST(Regex, SuccessiveMatchesOfBothFamilies) {
    check({
        {"REGEX_MATCH", {S("a1b22"), S("[0-9]+")}, "ARRAY:[1, 22]"},
        {"REGEX_MATCH", {S("abc"), S("x")}, "ARRAY:[]"},
        {"REGEX_MATCH", {S("ab"), S("")}, "ARRAY:[, , ]"},
        {"REGEX_MATCH", {S("aab"), S("a*")}, "ARRAY:[aa, , ]"},
        {"REGEX_MATCH", {S("abc"), S("(")}, "ARRAY:[]"},
        {"REGEX_MATCH", {S("a(b)c"), S("\\w(?=\\))")}, "ARRAY:[b]"},
        {"REGEX_MATCH", {A({S("a")}), S("a")}, "ARRAY:[]"},
        {"REGEX.FINDALL", {S("[0-9]+"), S("a1b22")}, "ARRAY:[1, 22]"},
        {"REGEX.FINDALL", {S("(\\w)(\\d)"), S("a1 b2")}, "ARRAY:[[a, 1], [b, 2]]"},
        {"REGEX.FINDALL", {S("(x)?y"), S("y")}, "ARRAY:[[]]"},
        {"REGEX.FINDALL", {S("(?:ab)+"), S("abab ab")}, "ARRAY:[abab, ab]"},
        {"REGEX.FINDALL", {S("\\bx"), S("xx x")}, "ARRAY:[x, x]"},
    });
}

TEST(Regex, FullMatchGivesBooleansOrGroups) {
    check({
        {"REGEX.MATCH", {S("[0-9]+"), S("123")}, "BOOLEAN:TRUE"},
        {"REGEX.MATCH", {S("[0-9]+"), S("a123")}, "BOOLEAN:FALSE"},
        {"REGEX.MATCH", {S("[0-9]"), S("12")}, "BOOLEAN:FALSE"},
        {"REGEX.MATCH", {S("a|ab"), S("ab")}, "BOOLEAN:TRUE"},
        {"REGEX.MATCH", {S("(\\d+)-(\\d+)"), S("10-20")}, "ARRAY:[10, 20]"},
        {"REGEX.MATCH", {S("(a)|(b)"), S("b")}, "ARRAY:[, b]"},
        {"REGEX.MATCH", {S("("), S("x")}, "BOOLEAN:FALSE"},
        {"REGEX.MATCH", {S("abc"), S("ABC")}, "BOOLEAN:FALSE"},
        {"REGEX.MATCH", {S("^.$"), S("\xC3\xA9")}, "BOOLEAN:FALSE"},
        {"REGEX.MATCH", {S("^..$"), S("\xC3\xA9")}, "BOOLEAN:TRUE"},
        {"REGEX.MATCH", {S("a*"), A({S("aa")})}, "BOOLEAN:TRUE"},
    });
}

// The options that make PCRE2 read patterns as ECMAScript does.
TEST(Regex, EcmaScriptPatternBehaviour) {
    check({
        {"REGEX.MATCH", {S("\\u0041\\x42"), S("AB")}, "BOOLEAN:TRUE"},
        {"REGEX.MATCH", {S("(a)?\\1b"), S("b")}, "ARRAY:[]"},
        {"REGEX.MATCH", {S("a$"), S("a\n")}, "BOOLEAN:FALSE"},
        {"REGEX_MATCH", {S("a\nb"), S("^b")}, "ARRAY:[]"},
        {"REGEX_MATCH", {S("a\r\nb"), S("a.")}, "ARRAY:[]"},
        {"REGEX_MATCH", {S("ab"), S("[]")}, "ARRAY:[]"},
        {"REGEX_MATCH", {S("a\nb"), S("[^]+")}, "ARRAY:[a\nb]"},
        {"REGEX.MATCH", {S("(*UTF)."), S("\xC3\xA9")}, "BOOLEAN:FALSE"},
    });
}

// A \u escape past ASCII stands for its character's UTF-8 bytes as one unit (the
// engine alone reads it as one byte); inside a class, whose members are bytes, and
// as a lone surrogate it cannot be honoured, and the pattern matches nothing.
TEST(Regex, UnicodeEscapesMatchTheirUtf8Character) {
    check({
        {"REGEX_MATCH", {S("caf\xC3\xA9 caf\xE9"), S("caf\\u00e9")}, "ARRAY:[caf\xC3\xA9]"},
        {"REGEX_MATCH", {S("\xC3\xA9\xC3\xA9x"), S("\\u00E9+")}, "ARRAY:[\xC3\xA9\xC3\xA9]"},
        {"REGEX_MATCH", {S("\xE2\x82\xAC"), S("\\u20ac")}, "ARRAY:[\xE2\x82\xAC]"},
        {"REGEX_MATCH", {S("a\xF0\x9F\x98\x80" "b"), S("\\ud83d\\ude00")}, "ARRAY:[\xF0\x9F\x98\x80]"},
        {"REGEX_MATCH", {S("a\xC3\xA9"), S("[[:alpha:]]\\u00e9")}, "ARRAY:[a\xC3\xA9]"},
        {"REGEX.REPLACE", {S("na\\u00efve"), S("na\xC3\xAFve"), S("naive")}, "STRING:naive"},
        {"REGEX_MATCH", {S("\\u00e9"), S("\\\\u00e9")}, "ARRAY:[\\u00e9]"},  // an escaped backslash
        {"REGEX_MATCH", {S("\\u00e9"), S("\\Q\\u00e9\\E")}, "ARRAY:[\\u00e9]"},  // quoted
        {"REGEX_MATCH", {S("\xC3\xA9"), S("[\\u00e9]")}, "ARRAY:[]"},
        {"REGEX_MATCH", {S("\xC3\xA9"), S("[^\\u00e9]")}, "ARRAY:[]"},
        {"REGEX_MATCH", {S("x"), S("\\ud83dx|x")}, "ARRAY:[]"},
        {"REGEX_MATCH", {S("A\xC3\xA9"), S("[]\\u00e9|A")}, "ARRAY:[A]"},  // "[]" closes at once
    });
}

TEST(Regex, ReplacementsExpandTheEcmaScriptFormat) {
    check({
        {"REGEX_REPLACE$", {S("a-b-c"), S("-"), S("+")}, "STRING:a+b+c"},
        {"REGEX.REPLACE", {S("(\\w+):(\\w+)"), S("x:y"), S("$2 and $1")}, "STRING:y and x"},
        {"REGEX.REPLACE", {S("b"), S("abc"), S("[$&]")}, "STRING:a[b]c"},
        {"REGEX.REPLACE", {S("("), S("abc"), S("x")}, "STRING:abc"},
        {"REGEX.REPLACE", {S("b"), S("abcbd"), S("<$`|$'>")}, "STRING:a<a|cbd>c<abc|d>d"},
        {"REGEX.REPLACE", {S("b"), S("abc"), S("$$ $x $")}, "STRING:a$ $x $c"},
        {"REGEX.REPLACE", {S("(b)"), S("abc"), S("$0$1$2$01$10")}, "STRING:abbbc"},
        {"REGEX.REPLACE", {S("(x)?b"), S("abc"), S("[$1]")}, "STRING:a[]c"},
        {"REGEX.REPLACE", {S("x*"), S("ab"), S("-")}, "STRING:-a-b-"},
        {"REGEX_REPLACE$", {S("none"), S("z"), S("y")}, "STRING:none"},
    });
    EXPECT_EQ(error_of(regex_builtins(), "REGEX.MATCH", {S("x")}), "#23 REGEX.MATCH: expected at least 2 argument(s), got 1");
    EXPECT_EQ(error_of(regex_builtins(), "REGEX_REPLACE$", {S("x"), S("y")}),
              "#23 REGEX_REPLACE$: expected at least 3 argument(s), got 2");
}

TEST(Regex, RunawayMatchesGiveTheFailureResults) {
    // Nested quantifiers against a text that almost matches: exponential
    // backtracking, stopped by the match limit.
    const Value text = value_from_string(std::string(40, 'a') + "!");
    const Value pattern = S("(a+)+$");
    EXPECT_EQ(show(call(regex_builtins(), "REGEX.MATCH", {S("(a+)+b"), text})), "BOOLEAN:FALSE");
    EXPECT_EQ(value_text(call(regex_builtins(), "REGEX.REPLACE", {pattern, text, S("x")})), value_text(text));
    // Matches found before the failure are kept, and replaced.
    const Value two = value_from_string("b" + std::string(40, 'a') + "!");
    EXPECT_EQ(show(call(regex_builtins(), "REGEX_MATCH", {two, S("b|(a+)+$")})), "ARRAY:[b]");
    const std::string replaced = "X" + std::string(40, 'a') + "!";
    EXPECT_EQ(value_text(call(regex_builtins(), "REGEX_REPLACE$", {two, S("b|(a+)+$"), S("X")})), replaced);
    EXPECT_EQ(value_text(call(regex_builtins(), "REGEX.REPLACE", {S("b|(a+)+$"), two, S("X")})), replaced);
}

TEST(Regex, PatternsThatRecurseWithoutConsumingTextEnd) {
    // A whole-text match of a pattern that calls itself before consuming anything
    // (found by fuzzing: the JIT ran it without end); subroutine calls are matched
    // by the interpreter, whose limits hold.
    const Value text = value_from_string(std::string("\0\0` \0\x02\x17\xb8\x07", 9));
    for (const char* pattern : {"|(?0)", "a|(?R)", "(|(?1))"})
        EXPECT_EQ(show(call(regex_builtins(), "REGEX.MATCH", {S(pattern), text})), "BOOLEAN:FALSE") << pattern;
    // Subroutine calls that consume text still match.
    EXPECT_EQ(show(call(regex_builtins(), "REGEX.MATCH", {S("\\((?:[^()]|(?R))*\\)"), S("(a(b)c)")})), "BOOLEAN:TRUE");
}

TEST(Regex, LongTextsNeitherCrashNorFail) {
    const std::string big(2'000'000, 'a');
    const Value matches = call(regex_builtins(), "REGEX_MATCH", {value_from_string(big + "b"), S("(a|b)*")});
    ASSERT_EQ(value_as_array(matches)->items.size(), 2u);
    EXPECT_EQ(value_text(value_as_array(matches)->items[0]).size(), big.size() + 1);
    EXPECT_EQ(show(call(regex_builtins(), "REGEX.MATCH", {S("(?:a|b)*"), value_from_string(big)})), "BOOLEAN:TRUE");
}

TEST(RegexCache, CompilesEachPatternOnceAndDropsTheLeastRecentlyUsed) {
    RegexCache cache(2, false);
    RegexPtr a = cache.get("a");
    EXPECT_EQ(cache.get("a"), a);
    EXPECT_EQ(cache.compile_count(), 1u);
    EXPECT_EQ(cache.get("("), nullptr);  // a failure is compiled again each time
    EXPECT_EQ(cache.get("("), nullptr);
    EXPECT_EQ(cache.compile_count(), 3u);
    cache.get("b");
    cache.get("a");  // now "b" is the least recently used
    cache.get("c");
    EXPECT_EQ(cache.get("a"), a);
    EXPECT_EQ(cache.compile_count(), 5u);
    cache.get("b");
    EXPECT_EQ(cache.compile_count(), 6u);

    // A dropped pattern stays usable by whoever holds it.
    cache.get("d");
    cache.get("e");
    RegexScanner m(*a, "xa");
    EXPECT_EQ(m.next(), RegexScanner::Step::MATCH);
    EXPECT_EQ(m.match_start(), 1u);
}

TEST(RegexCache, ThreadsShareOneCache) {
    RegexCache cache(4, true);
    std::vector<std::thread> threads;
    std::atomic<int> matched{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                RegexPtr re = cache.get("x" + std::to_string((i + t) % 6) + "y*");
                RegexScanner m(*re, "x" + std::to_string((i + t) % 6) + "yy");
                if (m.next() == RegexScanner::Step::MATCH) ++matched;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(matched.load(), 800);
}

}  // namespace
}  // namespace zvb
