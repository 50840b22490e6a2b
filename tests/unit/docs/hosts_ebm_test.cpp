// docs/hosts.md's section on the built-in module EBM lists what the module holds: every
// function it exports, with its number of parameters, and every host function its
// bodies call, and nothing else.
//
// In the section, a function is written in backticks as NAME(ARGS) with an upper-case
// NAME without a point, and a host function as `EBM.NAME` alone in backticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "api/embed_modules.h"

namespace zvb {
namespace {

// NAME/COUNT, for an argument list such as "n, v" (2) or "" (0).
std::string with_arity(const std::string& name, const std::string& args) {
    size_t count = 0;
    if (args.find_first_not_of(" \t") != std::string::npos) count = 1 + std::count(args.begin(), args.end(), ',');
    return name + "/" + std::to_string(count);
}

std::string hosts_section() {
    std::ifstream in(std::string(ZVB_DOCS_DIR) + "/hosts.md");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    const std::string heading = "\n### The built-in module EBM\n";
    const size_t at = page.find(heading);
    if (at == std::string::npos) return "";
    const size_t end = page.find("\n#", at + heading.size());
    return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The names of `a` not in `b`, one line each.
std::string missing_from(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string out;
    for (const auto& name : a)
        if (!b.count(name)) out += "\n  " + name;
    return out.empty() ? " none" : out;
}

template <class Sink>
void for_each_match(const std::string& text, const std::regex& pattern, Sink&& sink) {
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) sink(*it);
}

TEST(HostsEbm, TheSectionListsExactlyWhatTheModuleHolds) {
    const std::string section = hosts_section();
    ASSERT_FALSE(section.empty()) << "docs/hosts.md has no section \"### The built-in module EBM\"";
    const std::string module = embed::resolve_embed_module("EBM").first;
    ASSERT_FALSE(module.empty());

    std::set<std::string> exported, exported_names, shown;
    for_each_match(module, std::regex(R"(EXPORT FUNC ([A-Z0-9_]+)\(([^)]*)\))"), [&](const std::smatch& m) {
        exported.insert(with_arity(m[1], m[2]));
        exported_names.insert(m[1]);
    });
    for_each_match(section, std::regex(R"(`([A-Z][A-Z0-9_]*)\(([^`)]*)\)`)"),
                   [&](const std::smatch& m) { shown.insert(with_arity(m[1], m[2])); });
    EXPECT_GT(exported.size(), 40u);
    EXPECT_EQ(shown, exported) << "functions (NAME/parameters) of the module missing from the section:"
                               << missing_from(exported, shown)
                               << "\nfunctions of the section the module does not have:" << missing_from(shown, exported);

    // The host functions: every EBM.NAME a body calls that is not one of the module's own.
    std::set<std::string> called, listed;
    for_each_match(module, std::regex(R"(EBM\.([A-Z_]+)\()"), [&](const std::smatch& m) {
        if (!exported_names.count(m[1])) called.insert("EBM." + m[1].str());
    });
    for_each_match(section, std::regex(R"(`(EBM\.[A-Z_]+)`)"), [&](const std::smatch& m) { listed.insert(m[1]); });
    EXPECT_EQ(listed, called) << "host functions the module calls missing from the section:"
                              << missing_from(called, listed)
                              << "\nhost functions of the section the module never calls:" << missing_from(listed, called);
}

}  // namespace
}  // namespace zvb
