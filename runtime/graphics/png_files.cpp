// PNG files through SDL3_image, apart from the device-free file readers, which link no
// image library.
#include "graphics/png_files.h"

#include <SDL3_image/SDL_image.h>

#include <cerrno>
#include <cstring>

#include "engine/error.h"
#include "platform/c_names.h"

namespace zvb {

bool save_png_file(SDL_Surface* surface, const std::string& path) {
    if (holds_nul(path))
        return SDL_SetError("Couldn't open %s: %s", name_in_message(path).c_str(), std::strerror(ENOENT));
    return IMG_SavePNG(surface, path.c_str());
}

}  // namespace zvb
