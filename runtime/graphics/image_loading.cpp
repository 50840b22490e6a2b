// Loading image files into surfaces and textures, for every builtin that makes
// textures of files (GFX.LOADIMAGE, SPRITE.LOAD, the tilesets and image layers of
// maps). An image whose header declares more pixels on a side than the renderer's
// largest texture is refused before the decoder allocates any of them: a header of a
// few bytes could otherwise claim gigabytes.
//
// The file's format is decided as the image library decides it (its own format tests,
// in its order; TGA by the name's extension), and the surface is decoded by that
// format's own loader, so the size checked is the one the decoder would allocate.
// SVG declares no pixel size (it is drawn at the size its text computes) and is
// decoded as it is; files of no known format go to the library, which refuses them.
#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include <cstdint>
#include <string>

#include "graphics/asset_files.h"
#include "graphics/image_size.h"
#include "graphics/image_loading.h"

namespace zvb {

namespace {

// When the renderer names no limit (the software renderer has none), an image may be as
// long on a side as graphics hardware commonly takes at most, and hold at most 256 MiB
// of pixels in all: a long strip of sprite frames still loads, a claimed 16384 x 16384
// does not.
constexpr int64_t kUnnamedTextureSide = 16384;
constexpr int64_t kUnnamedTexturePixels = int64_t{8192} * 8192;

struct ImageFormat {
    ImageKind kind;
    bool (*is)(SDL_IOStream*);  // null: known by the name's extension alone (TGA)
    SDL_Surface* (*load)(SDL_IOStream*);
};

// The image library's order of trying the formats it is built with here
// (tools/build-media-deps.sh leaves out AVIF, JXL, TIFF and WEBP).
const ImageFormat kFormats[] = {
    {ImageKind::Tga, nullptr, IMG_LoadTGA_IO}, {ImageKind::Cur, IMG_isCUR, IMG_LoadCUR_IO},
    {ImageKind::Ico, IMG_isICO, IMG_LoadICO_IO}, {ImageKind::Bmp, IMG_isBMP, IMG_LoadBMP_IO},
    {ImageKind::Gif, IMG_isGIF, IMG_LoadGIF_IO}, {ImageKind::Jpg, IMG_isJPG, IMG_LoadJPG_IO},
    {ImageKind::Lbm, IMG_isLBM, IMG_LoadLBM_IO}, {ImageKind::Pcx, IMG_isPCX, IMG_LoadPCX_IO},
    {ImageKind::Png, IMG_isPNG, IMG_LoadPNG_IO}, {ImageKind::Pnm, IMG_isPNM, IMG_LoadPNM_IO},
    {ImageKind::Svg, IMG_isSVG, IMG_LoadSVG_IO}, {ImageKind::Xcf, IMG_isXCF, IMG_LoadXCF_IO},
    {ImageKind::Xpm, IMG_isXPM, IMG_LoadXPM_IO}, {ImageKind::Xv, IMG_isXV, IMG_LoadXV_IO},
    {ImageKind::Qoi, IMG_isQOI, IMG_LoadQOI_IO},
};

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
    const int64_t named =
        SDL_GetNumberProperty(SDL_GetRendererProperties(r), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
    const int64_t side = named > 0 ? named : kUnnamedTextureSide;
    if (size.width > side || size.height > side) {
        SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels is larger than the largest texture (%" SDL_PRIs64
                     " x %" SDL_PRIs64 ")",
                     size.width, size.height, side, side);
        return false;
    }
    if (named <= 0 && size.width * size.height > kUnnamedTexturePixels) {
        SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels holds more than %" SDL_PRIs64 " pixels",
                     size.width, size.height, kUnnamedTexturePixels);
        return false;
    }
    return true;
}

}  // namespace

SDL_Surface* load_image_surface(SDL_Renderer* r, const std::string& path) {
    std::string bytes;
    if (!read_asset_file(path, kImageFileLimit, bytes)) return nullptr;
    SDL_IOStream* io = asset_stream(bytes);
    if (!io) return nullptr;
    const char* extension = file_extension(path);
    for (const ImageFormat& format : kFormats) {
        if (format.is ? !format.is(io) : !(extension && SDL_strcasecmp(extension, "tga") == 0)) continue;
        const std::optional<PixelSize> size = declared_image_size(format.kind, StreamBytes(io));
        SDL_Surface* image = nullptr;
        if ((!size || texture_size_fits(r, *size)) && SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) == 0) image = format.load(io);
        SDL_CloseIO(io);
        return image;
    }
    return IMG_LoadTyped_IO(io, true, extension);
}

SDL_Texture* load_image_texture(SDL_Renderer* r, const std::string& path) {
    SDL_Surface* surface = load_image_surface(r, path);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(r, surface);
    SDL_DestroySurface(surface);
    return texture;
}

}  // namespace zvb
