// PCRE2 behind the REGEX builtins. Patterns compile in 8-bit mode without UTF, so
// "." matches one byte; the options give ECMAScript behaviour: "\u" escapes and
// "\x" as ECMAScript reads them, a back reference to an unset group matches empty,
// "$" only at the very end, "[]" and "[^]" allowed, and "." stopping at CR and LF.
// Patterns cannot switch UTF on from inside ("(*UTF)").
//
// Matching uses the JIT when the platform has it, with a JIT stack per thread, and
// the limits below, past which a match fails rather than running on.
//
// The library opens on the first pattern compiled, not at every start: most programs
// never match a pattern, and each library loaded costs every start its share.
#include "builtins/data/regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "engine/builtin_api.h"
#include "engine/text_encoding.h"
#include "platform/shared_library.h"

namespace zvb {

namespace {

#define ZVB_PCRE2_FUNCTIONS(X)                                                                                  \
    X(pcre2_code_free) X(pcre2_compile) X(pcre2_compile_context_create) X(pcre2_compile_context_free)          \
    X(pcre2_get_ovector_pointer) X(pcre2_jit_compile) X(pcre2_jit_stack_assign) X(pcre2_jit_stack_create)      \
    X(pcre2_jit_stack_free) X(pcre2_match) X(pcre2_match_context_create) X(pcre2_match_context_free)          \
    X(pcre2_match_data_create_from_pattern) X(pcre2_match_data_free) X(pcre2_pattern_info)                     \
    X(pcre2_set_depth_limit) X(pcre2_set_heap_limit) X(pcre2_set_match_limit) X(pcre2_set_newline)

// The library's functions.
struct Pcre2 {
#define ZVB_DECLARE(name) decltype(&::name) name = nullptr;
    ZVB_PCRE2_FUNCTIONS(ZVB_DECLARE)
#undef ZVB_DECLARE
};

std::string open_pcre2(Pcre2& lib) {
    void* handle = shared_library_open(ZVB_PCRE2_LIBRARY);
    if (!handle) return shared_library_last_error();
    std::string why_not;
#define ZVB_FIND(name) \
    if (!shared_library_find(handle, ZVB_SYMBOL_TEXT(name), lib.name, why_not)) return why_not;
    ZVB_PCRE2_FUNCTIONS(ZVB_FIND)
#undef ZVB_FIND
    return "";
}

// The library, opened by the first pattern compiled; error 99 when it cannot be.
const Pcre2& pcre2() {
    // Never destroyed: a detached task thread may still match while the process exits.
    static auto& library = *new LibraryOnFirstUse<Pcre2>(open_pcre2);
    std::string why_not;
    const Pcre2* lib = library.get(why_not);
    if (!lib) throw zvError(kErrRuntime, "cannot load the regular expression library: " + why_not);
    return *lib;
}

// Backtracking steps one match attempt may take.
constexpr uint32_t kMatchLimit = 10'000'000;
// Heap the interpreter may use for one match, in KiB.
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
// The JIT's stack per thread: starts small, grows up to the maximum (address space
// is reserved up front, memory taken as it is used). A repeated group takes about 32
// bytes per repetition, so 64 MiB lets a group repeat some two million times; a
// match that needs more goes on in the interpreter, within the heap limit.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 64 * 1024 * 1024;

// Nesting the interpreter may reach in one match.
constexpr uint32_t kDepthLimit = 1'000'000;

constexpr uint32_t kCompileOptions = PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_DOLLAR_ENDONLY |
                                     PCRE2_ALLOW_EMPTY_CLASS | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;

// The match context of the calling thread, with its JIT stack and limits.
class ThreadMatchContext {
public:
    ThreadMatchContext() {
        context_ = pcre2().pcre2_match_context_create(nullptr);
        if (!context_) return;
        pcre2().pcre2_set_match_limit(context_, kMatchLimit);
        pcre2().pcre2_set_heap_limit(context_, kHeapLimitKiB);
        pcre2().pcre2_set_depth_limit(context_, kDepthLimit);
        stack_ = pcre2().pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
        if (stack_) pcre2().pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
    ~ThreadMatchContext() {
        if (stack_) pcre2().pcre2_jit_stack_free(stack_);
        if (context_) pcre2().pcre2_match_context_free(context_);
    }
    pcre2_match_context* get() { return context_; }

private:
    pcre2_match_context* context_ = nullptr;
    pcre2_jit_stack* stack_ = nullptr;
};

pcre2_match_context* thread_match_context() {
    thread_local ThreadMatchContext context;
    return context.get();
}

// Whether the pattern calls itself or a group as a subroutine ("(?R)", "(?1)", "(?+1)",
// "(?&name)", "(?P>name)", "\g<...>"). The JIT's code for such calls can run without
// end on patterns that recurse without consuming text, past the match limit, so these
// patterns are matched by the interpreter, where the limits hold.
bool calls_subroutines(std::string_view p) {
    for (size_t i = 0; i + 2 < p.size(); ++i) {
        if (p[i] == '\\') {
            if (p[i + 1] == 'g' && (p[i + 2] == '<' || p[i + 2] == '\'')) return true;
            ++i;
            continue;
        }
        if (p[i] != '(' || p[i + 1] != '?') continue;
        const char c = p[i + 2];
        if (c == 'R' || c == '&' || (c >= '0' && c <= '9')) return true;
        if ((c == '+' || c == '-') && i + 3 < p.size() && p[i + 3] >= '0' && p[i + 3] <= '9') return true;
        if (c == 'P' && i + 3 < p.size() && p[i + 3] == '>') return true;
    }
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at p[i] (four hexadecimal digits), or -1.
int32_t unicode_escape_at(std::string_view p, size_t i) {
    if (i + 6 > p.size() || p[i] != '\\' || p[i + 1] != 'u') return -1;
    int32_t unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const int h = hex_value(p[k]);
        if (h < 0) return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

// The pattern with each "\uXXXX" above U+007F (a surrogate pair taken together) turned
// into the bytes of its character in UTF-8, as one group, so that it matches the
// character where the text holds UTF-8 ("\u00e9" matches the two bytes C3 A9, and
// "\u00e9+" repeats both); the engine alone would read it as the one byte E9. Inside a
// class, where each member is one byte, such an escape cannot be honoured: false. A
// lone surrogate is no character: false.
bool unicode_escapes_as_utf8(std::string_view p, std::string& out) {
    out.clear();
    bool in_class = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            if (p[i + 1] == 'Q') {  // quoted up to "\E": nothing inside is an escape
                const size_t end = p.find("\\E", i + 2);
                const size_t stop = end == std::string_view::npos ? p.size() : end + 2;
                out.append(p.substr(i, stop - i));
                i = stop - 1;
                continue;
            }
            int32_t unit = unicode_escape_at(p, i);
            if (unit < 0x80) {  // ASCII, or no \u escape: as written
                out.append(p.substr(i, 2));
                ++i;
                continue;
            }
            if (in_class) return false;
            size_t length = 6;
            uint32_t code = static_cast<uint32_t>(unit);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const int32_t low = unicode_escape_at(p, i + 6);
                if (low < 0xDC00 || low > 0xDFFF) return false;
                code = 0x10000 + ((code - 0xD800) << 10) + static_cast<uint32_t>(low - 0xDC00);
                length = 12;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return false;
            }
            std::string bytes;
            append_utf8(bytes, code);
            out += "(?:";
            for (unsigned char b : bytes) {
                static const char kHex[] = "0123456789abcdef";
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            out += ')';
            i += length - 1;
            continue;
        }
        out += c;
        if (!in_class && c == '[') {
            in_class = true;
            // A "]" first in the class (after "^") closes it: "[]" and "[^]" are classes.
            if (i + 1 < p.size() && p[i + 1] == '^') out += p[++i];
        } else if (in_class && c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
            const size_t end = p.find(":]", i + 2);  // a POSIX class, "[:alpha:]"
            if (end != std::string_view::npos) {
                out.append(p.substr(i + 1, end + 2 - (i + 1)));
                i = end + 1;
            }
        } else if (in_class && c == ']') {
            in_class = false;
        }
    }
    return true;
}

}  // namespace

class CompiledRegex {
public:
    explicit CompiledRegex(pcre2_code* code) : code(code) {
        pcre2().pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    }
    ~CompiledRegex() { pcre2().pcre2_code_free(code); }
    CompiledRegex(const CompiledRegex&) = delete;
    CompiledRegex& operator=(const CompiledRegex&) = delete;

    pcre2_code* code;
    uint32_t groups = 0;
};

RegexPtr compile_regex(std::string_view written, bool whole_text, bool jit) {
    std::string translated;
    if (!unicode_escapes_as_utf8(written, translated)) return nullptr;
    const std::string_view pattern = translated;
    pcre2_compile_context* cc = pcre2().pcre2_compile_context_create(nullptr);
    if (!cc) return nullptr;
    pcre2().pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    uint32_t options = kCompileOptions;
    if (whole_text) options |= PCRE2_ANCHORED | PCRE2_ENDANCHORED;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2().pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                                     &offset, cc);
    pcre2().pcre2_compile_context_free(cc);
    if (!code) return nullptr;
    // Without a JIT the interpreter matches.
    if (jit && !calls_subroutines(pattern)) pcre2().pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return std::make_shared<const CompiledRegex>(code);
}

uint32_t regex_group_count(const CompiledRegex& re) { return re.groups; }

RegexScanner::RegexScanner(const CompiledRegex& re, std::string_view text)
    : re_(re), text_(text), match_data_(pcre2().pcre2_match_data_create_from_pattern(re.code, nullptr)) {}

RegexScanner::~RegexScanner() { pcre2().pcre2_match_data_free(static_cast<pcre2_match_data*>(match_data_)); }

uint32_t RegexScanner::group_count() const { return re_.groups; }

int RegexScanner::run(size_t offset, uint32_t options) {
    pcre2_match_context* mc = thread_match_context();
    if (!match_data_ || !mc) return PCRE2_ERROR_NOMEMORY;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text_.data());
    auto* md = static_cast<pcre2_match_data*>(match_data_);
    int rc = pcre2().pcre2_match(re_.code, subject, text_.size(), offset, options, md, mc);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2().pcre2_match(re_.code, subject, text_.size(), offset, options | PCRE2_NO_JIT, md, mc);
    return rc;
}

RegexScanner::Step RegexScanner::next() {
    if (done_) return Step::DONE;
    size_t from = 0;
    if (started_) {
        from = end_;
        if (start_ == end_) {
            if (end_ >= text_.size()) {
                done_ = true;
                return Step::DONE;
            }
            // A non-empty match at the same place first (interpreted: the JIT takes
            // no anchoring at match time), else search on from the next byte.
            int rc = run(end_, PCRE2_ANCHORED | PCRE2_NOTEMPTY_ATSTART);
            if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
                done_ = true;
                return Step::FAILED;
            }
            if (rc >= 0) return take_match();
            from = end_ + 1;
        }
    }
    started_ = true;
    int rc = run(from, 0);
    if (rc < 0) {
        done_ = true;
        return rc == PCRE2_ERROR_NOMATCH ? Step::DONE : Step::FAILED;
    }
    return take_match();
}

RegexScanner::Step RegexScanner::take_match() {
    const PCRE2_SIZE* ov = pcre2().pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(match_data_));
    start_ = ov[0];
    end_ = ov[1];
    // \K in a look-ahead can report a match that ends before it starts; such a match
    // is taken as empty at its start.
    if (end_ < start_) end_ = start_;
    return Step::MATCH;
}

bool RegexScanner::group_set(uint32_t group) const {
    if (group > re_.groups) return false;
    const PCRE2_SIZE* ov = pcre2().pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(match_data_));
    return ov[2 * group] != PCRE2_UNSET && ov[2 * group] <= ov[2 * group + 1];
}

std::string_view RegexScanner::group(uint32_t group) const {
    if (group == 0) return text_.substr(start_, end_ - start_);
    if (!group_set(group)) return {};
    const PCRE2_SIZE* ov = pcre2().pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(match_data_));
    return text_.substr(ov[2 * group], ov[2 * group + 1] - ov[2 * group]);
}

void append_replacement(std::string& out, std::string_view replacement, const RegexScanner& m,
                        std::string_view text) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    while (i < replacement.size()) {
        const char c = replacement[i];
        if (c != '$' || i + 1 == replacement.size()) {
            out += c;
            ++i;
            continue;
        }
        const char d = replacement[i + 1];
        i += 2;
        switch (d) {
            case '$': out += '$'; break;
            case '&': out += m.group(0); break;
            case '`': out += text.substr(0, m.match_start()); break;
            case '\'': out += text.substr(m.match_end()); break;
            default:
                if (is_digit(d)) {
                    uint32_t n = static_cast<uint32_t>(d - '0');
                    if (i < replacement.size() && is_digit(replacement[i])) n = n * 10 + (replacement[i++] - '0');
                    if (n <= m.group_count()) out += m.group(n);
                } else {
                    out += '$';
                    --i;  // the byte after the "$" is copied as it stands
                }
        }
    }
}

RegexPtr RegexCache::get(std::string_view pattern) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = index_.find(pattern);
    if (found != index_.end()) {
        order_.splice(order_.begin(), order_, found->second);
        return found->second->second;
    }
    ++compiles_;
    RegexPtr re = compile_regex(pattern, whole_text_);
    if (!re) return nullptr;
    order_.emplace_front(std::string(pattern), re);
    index_.emplace(order_.front().first, order_.begin());
    if (order_.size() > capacity_) {
        index_.erase(order_.back().first);
        order_.pop_back();
    }
    return re;
}

size_t RegexCache::compile_count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return compiles_;
}

}  // namespace zvb
