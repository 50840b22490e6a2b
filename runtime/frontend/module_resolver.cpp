// The default module resolver (see module_resolver.h).
#include "frontend/module_resolver.h"

#include <filesystem>
#include <stdexcept>

#include "platform/c_names.h"
#include "platform/file_io.h"

namespace zvb {

namespace {

// Only ASCII A-Z are lowered. Bytes of 0x80 and above stay as they are.
std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

bool read_source_file(const std::string& path, std::string& text) {
    // A path that contains NUL can name no file, so it counts as nothing to read.
    if (holds_nul(path)) return false;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A status error, a missing file and a directory all return false, so resolve_module_in goes
    // on to its next candidate.
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return false;
    const auto refuse = [&path](const std::string& why) {
        return std::runtime_error("cannot read '" + path + "': " + why);
    };
    if (!std::filesystem::is_regular_file(status)) throw refuse("not a regular file");
    const auto size = std::filesystem::file_size(path, ec);
    // When file_size itself fails, the size limit is still passed to read_regular_file below.
    if (!ec && size > kMaxSourceFileBytes) throw refuse(source_file_too_large());
    // What fails now cannot be opened (no right to), or changed since the look above.
    std::string raw, why;
    if (!read_regular_file(path, kMaxSourceFileBytes, raw, why)) return false;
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
    // The name as given is tried before its lower-case form at each place. The bare "name.zvb"
    // forms are relative to the working directory.
    const std::string candidates[] = {
        base + "/" + name + ".zvb",         base + "/" + lower + ".zvb",         name + ".zvb",
        lower + ".zvb",                     base + "/modules/" + name + ".zvb", base + "/modules/" + lower + ".zvb",
    };
    for (const std::string& path : candidates) {
        std::string text;
        if (read_source_file(path, text)) return {std::move(text), path};
    }
    // When no candidate could be read, both texts come back empty.
    return {};
}

}  // namespace zvb
