// The default module resolver (see module_resolver.h).
#include "frontend/module_resolver.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/c_names.h"

namespace zvb {

namespace {

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

bool read_source_file(const std::string& path, std::string& text) {
    if (holds_nul(path)) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.clear();
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
    return true;
}

std::pair<std::string, std::string> resolve_module(const std::string& name) {
    return resolve_module_in(program_base_dir, name);
}

std::pair<std::string, std::string> resolve_module_in(std::string_view base_dir, const std::string& name) {
    const std::string base(base_dir);
    const std::string lower = lower_ascii(name);
    const std::string candidates[] = {
        base + "/" + name + ".zvb",         base + "/" + lower + ".zvb",         name + ".zvb",
        lower + ".zvb",                     base + "/modules/" + name + ".zvb", base + "/modules/" + lower + ".zvb",
    };
    for (const std::string& path : candidates) {
        std::string text;
        if (read_source_file(path, text)) return {std::move(text), path};
    }
    return {};
}

}  // namespace zvb
