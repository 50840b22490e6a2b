// Program-named media files read through the platform's regular-file reader and handed
// to SDL as memory streams.
#include "graphics/asset_files.h"

#include "engine/error.h"
#include "platform/file_io.h"

namespace zvb {

bool read_asset_file(const std::string& path, size_t limit, std::string& bytes) {
    std::string why;
    if (read_regular_file(path, limit, bytes, why)) return true;
    SDL_SetError("Couldn't open %s: %s", name_in_message(path).c_str(), why.c_str());
    return false;
}

SDL_IOStream* asset_stream(std::string_view bytes) {
    // SDL takes no memory stream of length 0; a dynamic one starts empty.
    return bytes.empty() ? SDL_IOFromDynamicMem() : SDL_IOFromConstMem(bytes.data(), bytes.size());
}

const char* file_extension(const std::string& path) {
    const size_t dot = path.find_last_of("./");
    return dot != std::string::npos && path[dot] == '.' ? path.c_str() + dot + 1 : nullptr;
}

}  // namespace zvb
