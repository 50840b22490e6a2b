// Loading image files into surfaces and textures, for every builtin that makes
// textures of files (GFX.LOADIMAGE, SPRITE.LOAD, the tilesets and image layers of
// maps). A header of a few bytes could claim gigabytes of pixels, so before the decoder
// allocates any, the size the header declares must fit a texture (on a side, the
// renderer's largest, or 16384 where it names none) and one pixel budget (8192 x 8192
// pixels in all, whatever the renderer names), and a format that stores its pixels as
// they are must come in a file large enough to hold them.
//
// The file's format is decided as the image library decides it (its own format tests,
// in its order; TGA by the name's extension), and the surface is decoded by that
// format's own loader, so the size checked is the one the decoder would allocate. An
// SVG text is drawn at the size it computes; one that states none is refused, as is an
// image with a side of no pixels (no texture holds one, and the GIF decoder writes
// through the missing pixels). Files of no known format go to the library, which
// refuses them. A decoder that fails without saying why (some stop at the end of the
// file in silence) is given a reason.
#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include <cstdint>
#include <string>

#include "graphics/asset_files.h"
#include "graphics/image_loading.h"
#include "graphics/image_size.h"

namespace zvb {

namespace {

// A side may be as long as the renderer's largest texture or, where it names none (the
// software renderer), 16384, the most graphics hardware commonly takes. Whatever the
// renderer names, an image holds at most 256 MiB of pixels (8192 x 8192 at 4 bytes): a
// long strip of sprite frames still loads, a claimed 16384 x 16384 does not.
constexpr int64_t kUnnamedTextureSide = 16384;
constexpr int64_t kMostTexturePixels = int64_t{8192} * 8192;

class StreamBytes final : public ByteSource {
public:
    explicit StreamBytes(SDL_IOStream* io) : io_(io) {}
    size_t read_at(uint64_t offset, uint8_t* out, size_t n) const override {
        if (offset > static_cast<uint64_t>(INT64_MAX) ||
            SDL_SeekIO(io_, static_cast<Sint64>(offset), SDL_IO_SEEK_SET) < 0)
            return 0;
        return SDL_ReadIO(io_, out, n);
    }

private:
    SDL_IOStream* io_;
};

// Sets SDL's error text and answers false when the renderer cannot take a texture of
// this size.
bool texture_size_fits(SDL_Renderer* r, const PixelSize& size) {
    if (size.width <= 0 || size.height <= 0) {
        SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels is empty", size.width, size.height);
        return false;
    }
    const int64_t named =
        SDL_GetNumberProperty(SDL_GetRendererProperties(r), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
    const int64_t side = named > 0 ? named : kUnnamedTextureSide;
    if (size.width > side || size.height > side) {
        SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels is larger than the largest texture (%" SDL_PRIs64
                     " x %" SDL_PRIs64 ")",
                     size.width, size.height, side, side);
        return false;
    }
    if (size.width * size.height > kMostTexturePixels) {
        SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels holds more than %" SDL_PRIs64 " pixels",
                     size.width, size.height, kMostTexturePixels);
        return false;
    }
    return true;
}

// Sets SDL's error text and answers false when the file is too short for the pixels its
// header declares.
bool file_holds_pixels(ImageKind kind, SDL_IOStream* io, const PixelSize& size, uint64_t file_size) {
    const uint64_t least = least_file_size(kind, StreamBytes(io), size);
    if (least <= file_size) return true;
    SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels needs a file of at least %" SDL_PRIu64
                 " bytes; this one holds %" SDL_PRIu64,
                 size.width, size.height, least, file_size);
    return false;
}

}  // namespace

SDL_Surface* load_image_surface(SDL_Renderer* r, const std::string& path) {
    std::string bytes;
    if (!read_asset_file(path, kImageFileLimit, bytes)) return nullptr;
    SDL_IOStream* io = asset_stream(bytes);
    if (!io) return nullptr;
    const char* extension = file_extension(path);
    for (const ImageFormat& format : kImageFormats) {
        if (format.is ? !format.is(io) : !(extension && SDL_strcasecmp(extension, "tga") == 0)) continue;
        const std::optional<PixelSize> size = declared_image_size(format.kind, StreamBytes(io));
        bool decode = size ? texture_size_fits(r, *size) && file_holds_pixels(format.kind, io, *size, bytes.size())
                           : true;
        if (!size && format.kind == ImageKind::Svg) {
            SDL_SetError("SVG image states no size");
            decode = false;
        }
        SDL_Surface* image = nullptr;
        if (decode) {
            SDL_ClearError();
            if (SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) == 0) image = format.load(io);
            if (!image && !*SDL_GetError()) SDL_SetError("%s file is damaged or cut short", format.name);
        }
        SDL_CloseIO(io);
        return image;
    }
    SDL_ClearError();
    SDL_Surface* image = IMG_LoadTyped_IO(io, true, extension);
    if (!image && !*SDL_GetError()) SDL_SetError("image file of an unknown format");
    return image;
}

SDL_Texture* load_image_texture(SDL_Renderer* r, const std::string& path) {
    SDL_Surface* surface = load_image_surface(r, path);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(r, surface);
    SDL_DestroySurface(surface);
    return texture;
}

}  // namespace zvb
