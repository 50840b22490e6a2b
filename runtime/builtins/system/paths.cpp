// Path texts, byte by byte (a UTF-8 character never holds a separator byte).
//
// Readers of a path take both "/" and "\" as separators; the two builtins that build
// paths (JOIN$, NORMALIZE$) write "/". Nothing here asks the file system anything.
// A path argument is the text of a STRING (any other value is the empty path); the
// parts of JOIN$ are display texts, so numbers join as their digits.
#include "builtins/system/paths.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace zvb {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

size_t last_separator(std::string_view p) { return p.find_last_of("/\\"); }

Value join_body(VM&, Args a) {
    std::string out;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i > 0 && !out.empty() && !is_separator(out.back())) out += '/';
        out += a.display(i);
    }
    return value_from_string(std::move(out));
}

Value basename_body(VM&, Args a) {
    std::string_view p = a.str(0);
    size_t s = last_separator(p);
    return value_from_string(s == std::string_view::npos ? p : p.substr(s + 1));
}

Value dirname_body(VM&, Args a) {
    std::string_view p = a.str(0);
    size_t s = last_separator(p);
    if (s == std::string_view::npos) return value_from_string("");
    return value_from_string(p.substr(0, s == 0 ? 1 : s));
}

Value ext_body(VM&, Args a) {
    std::string_view p = a.str(0);
    size_t dot = p.rfind('.');
    size_t s = last_separator(p);
    if (dot == std::string_view::npos || (s != std::string_view::npos && s > dot)) return value_from_string("");
    return value_from_string(p.substr(dot));
}

// A drive prefix ("C:") is kept as written. A rooted path keeps its root: one "/", or
// two when it began with exactly two separators (a network path, "//server/share").
// ".." removes the segment kept before it; with nothing to remove it is dropped in a
// rooted path and kept in a relative one.
std::string normalize_path(std::string_view path) {
    std::string drive;
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    size_t leading = 0;
    while (leading < path.size() && is_separator(path[leading])) ++leading;
    std::string root = leading == 0 ? "" : leading == 2 ? "//" : "/";

    std::vector<std::string_view> kept;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = i;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::string_view seg = path.substr(i, end - i);
        i = end + 1;
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (root.empty())
                kept.push_back(seg);
            continue;
        }
        kept.push_back(seg);
    }
    std::string out = drive + root;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (k > 0) out += '/';
        out += kept[k];
    }
    return out.empty() ? "." : out;
}

Value normalize_body(VM&, Args a) { return value_from_string(normalize_path(a.str(0))); }

constexpr BuiltinRow kRows[] = {
    {"PATH.JOIN$", 0, kAnyCount, join_body},
    {"PATH.BASENAME$", 1, 1, basename_body},
    {"PATH.EXT$", 1, 1, ext_body},
    {"PATH.DIRNAME$", 1, 1, dirname_body},
    {"PATH.NORMALIZE$", 1, 1, normalize_body},
};

}  // namespace

BuiltinFamily path_builtins() { return family_of(kRows); }

}  // namespace zvb
