// The library reference covers exactly the builtins that zvb's machine registers.
//
// The reference is the set of Markdown pages docs/library/*.md. A builtin's entry is a
// level-3 heading made only of backticked names separated by ", ", for example
//   ### `LEFT$`, `RIGHT$`
// Every name in such a heading must be registered in the machine zvb runs programs in
// (the core builtins and the host groups of setup_host_machine), and every registered
// name must head exactly one entry. A level-3 heading that starts with a backtick but
// does not have that form is reported too, so a malformed entry is never skipped.
#include <gtest/gtest.h>

#include <algorithm>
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
        for (int number = 1; std::getline(in, line); ++number) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t lead = line.find_first_not_of(' ');
            if (lead != std::string::npos && lead < 4 &&
                (line.compare(lead, 3, "```") == 0 || line.compare(lead, 3, "~~~") == 0)) {
                in_fence = !in_fence;
                continue;
            }
            if (in_fence || line.rfind("### ", 0) != 0) continue;
            std::string text = line.substr(4);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
            const std::string where = "docs/library/" + file.filename().string() + ":" + std::to_string(number);
            if (text.empty() || text[0] != '`') continue;  // a heading of another kind
            std::vector<std::string> names;
            if (!parse_heading_names(text, names)) {
                malformed.push_back(where + ": \"" + line + "\"");
                continue;
            }
            for (auto& name : names) entries.push_back({name, where});
        }
    }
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
