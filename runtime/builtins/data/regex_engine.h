// Regular expressions for the REGEX builtins, over PCRE2 with its JIT: ECMAScript
// pattern behaviour on bytes, the successive-match rule, the ECMAScript replacement
// format, and a bounded cache of compiled patterns.
//
// No failure is thrown from here: a pattern that does not compile gives a null
// pattern, and a match that the engine gives up on (too many steps, too deep, out of
// memory) ends a scan with Step::FAILED.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zvb {

class CompiledRegex;
using RegexPtr = std::shared_ptr<const CompiledRegex>;

// Compiles a pattern; null when it is malformed. `whole_text` makes every match
// start at the first byte and end at the last (a full match, not a search). `jit`
// also translates it to machine code, which costs some ten times the compiling and
// pays off on patterns used many times or on long texts.
RegexPtr compile_regex(std::string_view pattern, bool whole_text, bool jit = true);

// The number of capture groups of a compiled pattern.
uint32_t regex_group_count(const CompiledRegex& re);

// Successive matches of one pattern over one text: each search starts where the
// previous match ended; after an empty match the next search first tries for a
// non-empty match at the same position and otherwise starts one byte further on; an
// empty match at the end of the text is the last one.
class RegexScanner {
public:
    enum class Step { MATCH, DONE, FAILED };

    RegexScanner(const CompiledRegex& re, std::string_view text);
    ~RegexScanner();
    RegexScanner(const RegexScanner&) = delete;
    RegexScanner& operator=(const RegexScanner&) = delete;

    Step next();

    // Of the current match: group 0 is the whole match; a group that took no part
    // gives "" and is not set.
    bool group_set(uint32_t group) const;
    std::string_view group(uint32_t group) const;
    size_t match_start() const { return start_; }
    size_t match_end() const { return end_; }
    uint32_t group_count() const;

private:
    int run(size_t offset, uint32_t options);
    // Records the match just found as the current one.
    Step take_match();

    const CompiledRegex& re_;
    std::string_view text_;
    void* match_data_;  // pcre2_match_data_8
    bool started_ = false;
    bool done_ = false;
    size_t start_ = 0, end_ = 0;
};

// Appends the replacement for the scanner's current match, expanded by the
// ECMAScript rules: "$&" the match, "$n"/"$nn" group n (nothing for a group the
// pattern lacks), "$`" the text before the match, "$'" the text after it, "$$" one
// "$"; every other byte as it stands.
void append_replacement(std::string& out, std::string_view replacement, const RegexScanner& m,
                        std::string_view text);

// Compiled patterns by their exact bytes, the least recently used dropped beyond
// `capacity`. Patterns that fail to compile are not kept. Safe to share between
// threads: look-up and compiling run under the cache's lock, and a pattern handed
// out stays valid after the cache drops it.
class RegexCache {
public:
    RegexCache(size_t capacity, bool whole_text) : capacity_(capacity), whole_text_(whole_text) {}

    RegexPtr get(std::string_view pattern);
    // How many times this cache has compiled (successfully or not).
    size_t compile_count() const;

private:
    using Order = std::list<std::pair<std::string, RegexPtr>>;
    mutable std::mutex lock_;
    Order order_;  // most recently used first
    std::unordered_map<std::string_view, Order::iterator> index_;
    size_t capacity_;
    bool whole_text_;
    size_t compiles_ = 0;
};

}  // namespace zvb
