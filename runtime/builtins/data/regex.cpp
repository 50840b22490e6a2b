// Regular-expression builtins. Every argument is read as text (an ARRAY or any other
// non-STRING reads as ""). No failure of a pattern or of a match reaches the
// program: a malformed pattern or a match the engine gives up on ends the work, and
// the builtin returns what it has (the matches found so far, the text with those
// replaced, or FALSE for REGEX.MATCH).
//
// The dot family keeps compiled patterns in one process-wide cache per builtin,
// bounded to the most recently used kCachedPatterns.
#include "builtins/data/regex.h"

#include "builtins/data/regex_engine.h"
#include "platform/process_lifetime.h"

namespace zvb {

namespace {

constexpr size_t kCachedPatterns = 256;
// The underscore family compiles on every call; translating the pattern to machine
// code pays off only on texts of this many bytes and more.
constexpr size_t kJitTextSize = 16 * 1024;

RegexPtr compile_for(std::string_view pattern, std::string_view text) {
    return compile_regex(pattern, false, text.size() >= kJitTextSize);
}

RegexCache& match_cache() {
    static RegexCache& cache = process_lifetime<RegexCache>(kCachedPatterns, true);
    return cache;
}
RegexCache& findall_cache() {
    static RegexCache& cache = process_lifetime<RegexCache>(kCachedPatterns, false);
    return cache;
}
RegexCache& replace_cache() {
    static RegexCache& cache = process_lifetime<RegexCache>(kCachedPatterns, false);
    return cache;
}

// The texts of groups 1..n of the scanner's match ("" for a group that took no part).
Value group_texts(const RegexScanner& m) {
    std::vector<Value> groups;
    groups.reserve(m.group_count());
    for (uint32_t g = 1; g <= m.group_count(); ++g) groups.push_back(value_from_string(m.group(g)));
    return value_new_array(std::move(groups));
}

// Every match, as its whole text or, with `groups` and a pattern that has groups, as
// the array of its group texts; what was found before a failure.
Value all_matches(const CompiledRegex* re, std::string_view text, bool groups) {
    std::vector<Value> out;
    if (re) {
        RegexScanner m(*re, text);
        const bool by_group = groups && m.group_count() > 0;
        while (m.next() == RegexScanner::Step::MATCH)
            out.push_back(by_group ? group_texts(m) : value_from_string(m.group(0)));
    }
    return value_new_array(std::move(out));
}

// The text with every match replaced. Where the engine gives up on a search, the
// matches before it (those REGEX_MATCH lists) are replaced and the rest is kept; a
// malformed pattern leaves the text unchanged.
Value replace_all(const CompiledRegex* re, std::string_view text, std::string_view replacement) {
    if (!re) return value_from_string(text);
    RegexScanner m(*re, text);
    std::string out;
    size_t copied = 0;
    while (m.next() == RegexScanner::Step::MATCH) {
        out.append(text.data() + copied, m.match_start() - copied);
        append_replacement(out, replacement, m, text);
        copied = m.match_end();
    }
    out.append(text.data() + copied, text.size() - copied);
    return value_from_string(std::move(out));
}

Value regex_match_body(VM&, Args a) {
    const std::string_view text = a.str(0);
    const std::string_view pattern = a.str(1);
    return all_matches(compile_for(pattern, text).get(), text, false);
}

Value regex_replace_body(VM&, Args a) {
    const std::string_view text = a.str(0);
    const std::string_view pattern = a.str(1);
    const std::string_view replacement = a.str(2);
    return replace_all(compile_for(pattern, text).get(), text, replacement);
}

Value dot_match_body(VM&, Args a) {
    const std::string_view pattern = a.str(0);
    const std::string_view text = a.str(1);
    RegexPtr re = match_cache().get(pattern);
    if (!re) return value_from_bool(false);
    RegexScanner m(*re, text);
    if (m.next() != RegexScanner::Step::MATCH) return value_from_bool(false);
    return m.group_count() > 0 ? group_texts(m) : value_from_bool(true);
}

Value dot_findall_body(VM&, Args a) {
    const std::string_view pattern = a.str(0);
    const std::string_view text = a.str(1);
    return all_matches(findall_cache().get(pattern).get(), text, true);
}

Value dot_replace_body(VM&, Args a) {
    const std::string_view pattern = a.str(0);
    const std::string_view text = a.str(1);
    const std::string_view replacement = a.str(2);
    return replace_all(replace_cache().get(pattern).get(), text, replacement);
}

constexpr BuiltinRow kRows[] = {
    {"REGEX_MATCH", 2, 2, regex_match_body},
    {"REGEX_REPLACE$", 3, 3, regex_replace_body},
    {"REGEX.MATCH", 2, 2, dot_match_body},
    {"REGEX.FINDALL", 2, 2, dot_findall_body},
    {"REGEX.REPLACE", 3, 3, dot_replace_body},
};

}  // namespace

BuiltinFamily regex_builtins() { return family_of(kRows); }

}  // namespace zvb
