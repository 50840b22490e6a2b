// The library reference covers exactly the builtins that zvb's machine registers, and
// shows the arguments each takes.
//
// The reference is the set of Markdown pages docs/library/*.md. A builtin's entry is a
// level-3 heading made only of backticked names separated by ", ", for example
//   ### `LEFT$`, `RIGHT$`
// Every name in such a heading must be registered in the machine zvb runs programs in
// (the core builtins and the host groups of setup_host_machine), and every registered
// name must head exactly one entry. A level-3 heading that starts with a backtick but
// does not have that form is reported too, so a malformed entry is never skipped.
//
// The entry's first paragraph shows each name's forms as backticked signatures, whose
// arguments are names: `LEFT$(S, N)`, `MID$(S, START [, COUNT])`, `SCREEN WIDTH, HEIGHT
// [, TITLE$]` (a statement), `GFX.TICKS()`, `SCREENFLIP`, `GCD(A, B, ...)`, `PLACE(M,
// PATCH, [ROW, COLUMN])` (brackets after a comma hold one array argument). The forms of
// a name together give its counts, which must be those the builtin is registered with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/native_setup.h"
#include "engine/vm.h"

namespace zvb {
namespace {

namespace fs = std::filesystem;

// Failure messages list at most this many names, then the count of the rest.
constexpr size_t kNamesShown = 50;

struct Entry {
    std::string name;
    std::string where;  // page:line
    std::string paragraph;  // the entry's first, its lines joined by blanks
};

std::set<std::string> registered_names() {
    VM vm;
    setup_host_machine(vm);
    std::set<std::string> names;
    for (std::string_view name : table_names(vm.builtins)) names.emplace(name);
    return names;
}

// Splits "`A`, `B$`" into its names; false when the text has any other form.
bool parse_heading_names(const std::string& text, std::vector<std::string>& names) {
    size_t i = 0;
    while (true) {
        if (i >= text.size() || text[i] != '`') return false;
        const size_t close = text.find('`', i + 1);
        if (close == std::string::npos || close == i + 1) return false;
        names.push_back(text.substr(i + 1, close - i - 1));
        i = close + 1;
        if (i == text.size()) return true;
        if (text.compare(i, 2, ", ") != 0) return false;
        i += 2;
    }
}

// Every entry of the reference pages, and the malformed headings met on the way.
void read_reference(std::vector<Entry>& entries, std::vector<std::string>& malformed, size_t& pages) {
    const fs::path dir = fs::path(ZVB_DOCS_DIR) / "library";
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(dir, ec))
        if (item.is_regular_file() && item.path().extension() == ".md") files.push_back(item.path());
    std::sort(files.begin(), files.end());
    pages = files.size();
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string line;
        bool in_fence = false;
        // The entries of the last heading, while their first paragraph is awaited or read.
        enum class Paragraph { none, awaited, reading } paragraph = Paragraph::none;
        size_t heading_from = 0;
        for (int number = 1; std::getline(in, line); ++number) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t lead = line.find_first_not_of(' ');
            if (lead != std::string::npos && lead < 4 &&
                (line.compare(lead, 3, "```") == 0 || line.compare(lead, 3, "~~~") == 0)) {
                in_fence = !in_fence;
                paragraph = Paragraph::none;
                continue;
            }
            if (in_fence) continue;
            const bool blank = line.find_first_not_of(" \t") == std::string::npos;
            if (!line.empty() && line[0] == '#') paragraph = Paragraph::none;
            if (paragraph == Paragraph::reading && blank) paragraph = Paragraph::none;
            if (paragraph != Paragraph::none && !blank) {
                paragraph = Paragraph::reading;
                for (size_t i = heading_from; i < entries.size(); ++i) entries[i].paragraph += " " + line;
            }
            if (line.rfind("### ", 0) != 0) continue;
            std::string text = line.substr(4);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
            const std::string where = "docs/library/" + file.filename().string() + ":" + std::to_string(number);
            if (text.empty() || text[0] != '`') continue;  // a heading of another kind
            std::vector<std::string> names;
            if (!parse_heading_names(text, names)) {
                malformed.push_back(where + ": \"" + line + "\"");
                continue;
            }
            heading_from = entries.size();
            paragraph = Paragraph::awaited;
            for (auto& name : names) entries.push_back({name, where, ""});
        }
    }
}

// Argument counts as an entry shows them; max -1: no maximum.
struct Counts {
    int min = 0;
    int max = 0;
    bool operator==(const Counts& o) const { return min == o.min && max == o.max; }
};

std::string show(const Counts& c) { return std::to_string(c.min) + ".." + (c.max < 0 ? "any" : std::to_string(c.max)); }

bool is_argument_name(const std::string& word) {
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!(std::isalnum(c) || c == '_' || (c == '$' && i + 1 == word.size()))) return false;
    }
    return true;
}

// The trailing digits of a name (V30: 30), or -1.
int number_suffix(const std::string& word) {
    size_t i = word.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(word[i - 1]))) --i;
    return i == word.size() || i == 0 ? -1 : std::stoi(word.substr(i));
}

// The counts of an argument list such as "S, START [, COUNT]", "A, B, ..." (two or
// more), "FORMAT, VALUES..." (one or more), "SHAPE, TYPE [, V1, ..., V30]" or "M, PATCH,
// [ROW, COLUMN]"; false when it holds anything but argument names (an example such as
// `MID$(S$, 7, 3)`).
bool parse_arguments(const std::string& text, Counts& counts) {
    std::vector<std::string> tokens;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
        } else if (c == ',' || c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++i;
        } else if (text.compare(i, 3, "...") == 0) {
            tokens.emplace_back("...");
            i += 3;
        } else {
            size_t end = i;
            while (end < text.size() && std::string(" ,[]").find(text[end]) == std::string::npos &&
                   text.compare(end, 3, "...") != 0)
                ++end;
            tokens.push_back(text.substr(i, end - i));
            i = end;
        }
    }
    counts = Counts{};
    int optional_depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        const bool after_comma = i > 0 && tokens[i - 1] == ",";
        if (t == "[" && after_comma) {  // one array argument: [ROW, COLUMN]
            int depth = 0;
            for (; i < tokens.size(); ++i) {
                depth += tokens[i] == "[" ? 1 : tokens[i] == "]" ? -1 : 0;
                if (depth == 0) break;
            }
            if (i == tokens.size()) return false;
            counts.max += counts.max >= 0 ? 1 : 0;
            counts.min += optional_depth == 0 ? 1 : 0;
        } else if (t == "[") {
            ++optional_depth;
        } else if (t == "]") {
            if (--optional_depth < 0) return false;
        } else if (t == ",") {
            continue;
        } else if (t == "...") {
            // Between V1 and V30 it stands for the names between them; else for any more.
            const int from = i >= 2 ? number_suffix(tokens[i - 2]) : -1;
            const int to = i + 2 < tokens.size() && tokens[i + 1] == "," ? number_suffix(tokens[i + 2]) : -1;
            if (from >= 0 && to > from) {
                if (counts.max >= 0) counts.max += to - from - 1;
                if (optional_depth == 0) counts.min += to - from - 1;
            } else {
                counts.max = -1;
            }
        } else if (is_argument_name(t)) {
            if (i > 0 && tokens[i - 1] != "," && tokens[i - 1] != "[") return false;  // words, not a list
            if (i + 1 < tokens.size() && tokens[i + 1] == "...") continue;  // VALUES...: none or more
            if (counts.max >= 0) ++counts.max;
            if (optional_depth == 0) ++counts.min;
        } else {
            return false;
        }
    }
    return optional_depth == 0;
}

// The counts of one backticked form of `name` ("NAME(ARGS)", "NAME ARGS" or "NAME"),
// or false when the span is not one. `bare` tells a plain mention of the name.
bool parse_form(const std::string& span, const std::string& name, Counts& counts, bool& bare) {
    if (span.compare(0, name.size(), name) != 0) return false;
    const std::string rest = span.substr(name.size());
    bare = rest.empty();
    if (bare) {
        counts = Counts{};
        return true;
    }
    if (rest[0] == '(') return rest.back() == ')' && parse_arguments(rest.substr(1, rest.size() - 2), counts);
    return rest[0] == ' ' && parse_arguments(rest.substr(1), counts);
}

// The counts the entry's first paragraph shows for a name: every form of it together
// (a plain mention counts as a form without arguments only when there is no other).
bool shown_counts(const std::string& paragraph, const std::string& name, Counts& counts) {
    bool any = false, any_bare = false;
    for (size_t open = paragraph.find('`'); open != std::string::npos; open = paragraph.find('`', open + 1)) {
        const size_t close = paragraph.find('`', open + 1);
        if (close == std::string::npos) break;
        Counts form;
        bool bare = false;
        if (parse_form(paragraph.substr(open + 1, close - open - 1), name, form, bare)) {
            if (bare) {
                any_bare = true;
            } else if (!any) {
                counts = form;
                any = true;
            } else {
                counts.min = std::min(counts.min, form.min);
                counts.max = counts.max < 0 || form.max < 0 ? -1 : std::max(counts.max, form.max);
            }
        }
        open = close;
    }
    if (!any && any_bare) counts = Counts{};
    return any || any_bare;
}

std::string listing(const std::vector<std::string>& items) {
    std::ostringstream out;
    for (size_t i = 0; i < items.size() && i < kNamesShown; ++i) out << "\n  " << items[i];
    if (items.size() > kNamesShown) out << "\n  ... and " << items.size() - kNamesShown << " more";
    return out.str();
}

TEST(Reference, EveryRegisteredBuiltinHasOneEntry) {
    const auto registered = registered_names();
    ASSERT_GT(registered.size(), 500u) << "the machine registers far fewer builtins than expected";
    std::vector<Entry> entries;
    std::vector<std::string> malformed;
    size_t pages = 0;
    read_reference(entries, malformed, pages);

    std::map<std::string, std::vector<std::string>> seen;
    for (const auto& e : entries) seen[e.name].push_back(e.where);
    std::vector<std::string> missing, repeated;
    for (const auto& name : registered) {
        auto it = seen.find(name);
        if (it == seen.end()) {
            missing.push_back(name);
        } else if (it->second.size() > 1) {
            std::string where;
            for (const auto& w : it->second) where += (where.empty() ? "" : ", ") + w;
            repeated.push_back(name + " (" + where + ")");
        }
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << registered.size()
                                 << " registered builtins have no entry (a heading \"### `NAME`\") in the "
                                 << pages << " page(s) docs/library/*.md:" << listing(missing);
    EXPECT_TRUE(repeated.empty()) << repeated.size() << " builtins head more than one entry:"
                                  << listing(repeated);
}

TEST(Reference, EveryEntryNamesARegisteredBuiltin) {
    const auto registered = registered_names();
    std::vector<Entry> entries;
    std::vector<std::string> malformed;
    size_t pages = 0;
    read_reference(entries, malformed, pages);

    std::vector<std::string> unknown;
    for (const auto& e : entries)
        if (!registered.count(e.name)) unknown.push_back(e.where + ": " + e.name);
    EXPECT_TRUE(unknown.empty()) << unknown.size()
                                 << " entries name no builtin that zvb registers (names are exact, "
                                    "upper case, with their $):"
                                 << listing(unknown);
    EXPECT_TRUE(malformed.empty()) << malformed.size()
                                   << " level-3 headings start with a backtick but are not a list of "
                                      "backticked names separated by \", \":"
                                   << listing(malformed);
}

TEST(Reference, EveryEntryShowsTheArgumentCountsOfItsBuiltins) {
    VM vm;
    setup_host_machine(vm);
    std::vector<Entry> entries;
    std::vector<std::string> malformed;
    size_t pages = 0;
    read_reference(entries, malformed, pages);

    std::vector<std::string> wrong;
    for (const auto& e : entries) {
        const BuiltinFn* fn = table_find(vm.builtins, e.name);
        if (!fn) continue;  // reported by EveryEntryNamesARegisteredBuiltin
        const Counts registered{fn->min_args, fn->max_args < 0 ? -1 : fn->max_args};
        Counts shown;
        if (!shown_counts(e.paragraph, e.name, shown))
            wrong.push_back(e.where + ": " + e.name + " has no form such as `" + e.name + "(X [, Y])` in the "
                            "entry's first paragraph (it takes " + show(registered) + ")");
        else if (!(shown == registered))
            wrong.push_back(e.where + ": " + e.name + " is shown taking " + show(shown) + " arguments, but takes " +
                            show(registered));
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " entries show other arguments than their builtins take:"
                               << listing(wrong);
}

// The signature reader: which spans are forms of a name, and what counts they show.
TEST(Reference, SignatureForms) {
    struct Case {
        const char* span;
        bool is_form;
        Counts counts;
    };
    const Case cases[] = {
        {"F(S, N)", true, {2, 2}},
        {"F(S, START [, COUNT])", true, {2, 3}},
        {"F([PATTERN [, DETAILS]])", true, {0, 2}},
        {"F()", true, {0, 0}},
        {"F", true, {0, 0}},
        {"F WIDTH, HEIGHT [, TITLE$ [, SCALE]]", true, {2, 4}},
        {"F [R, G, B]", true, {0, 3}},
        {"F(A, B, ...)", true, {2, -1}},
        {"F(FORMAT, VALUES...)", true, {1, -1}},
        {"F(SHAPE, TYPE [, V1, ..., V30])", true, {2, 32}},
        {"F(M, PATCH, [ROW, COLUMN])", true, {3, 3}},
        {"F(T$ [, X, Y, W, H] [, OPEN] [, FLAGS])", true, {1, 7}},
        {"F(S$, 7, 3)", false, {}},
        {"F(-2.7)", false, {}},
        {"F(A [, B)", false, {}},
        {"FX(A)", false, {}},
        {"F is F", false, {}},
    };
    for (const auto& c : cases) {
        Counts counts;
        bool bare = false;
        EXPECT_EQ(parse_form(c.span, "F", counts, bare), c.is_form) << c.span;
        if (c.is_form) {
            EXPECT_EQ(show(counts), show(c.counts)) << c.span;
        }
    }
}

// The heading reader itself: the forms that make an entry and those that do not.
TEST(Reference, HeadingForms) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"`LEN`", true, {"LEN"}},
        {"`LEFT$`, `RIGHT$`", true, {"LEFT$", "RIGHT$"}},
        {"`GFX.TEXT`, `TEXT`, `MAP.KEYS`", true, {"GFX.TEXT", "TEXT", "MAP.KEYS"}},
        {"`LEFT$`,`RIGHT$`", false, {}},
        {"`LEFT$` and `RIGHT$`", false, {}},
        {"`LEFT$`, ", false, {}},
        {"``", false, {}},
        {"`LEN", false, {}},
        {"`LEN` (strings)", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        EXPECT_EQ(parse_heading_names(c.text, names), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(names, c.names) << c.text;
        }
    }
}

}  // namespace
}  // namespace zvb
