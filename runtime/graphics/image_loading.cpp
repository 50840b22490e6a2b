// Loading image files into surfaces, for every builtin that makes textures of files
// (GFX.LOADIMAGE, SPRITE.LOAD, the tilesets and image layers of maps). A header of a
// few bytes could claim gigabytes of pixels, so before the decoder allocates any, the
// size the header declares must fit a texture (on a side, the renderer's largest, or
// 16384 where it names none) and one pixel budget (8192 x 8192 pixels in all, whatever
// the renderer names), the other fields the decoder allocates by must agree with it,
// and a format that stores its pixels as they are must come in a file large enough to
// hold them.
//
// The file's format is decided as the image library decides it (its own format tests,
// in its order; TGA by the name's extension). GIF, JPEG and PNG files are decoded by our
// own decoders over giflib, libjpeg and libpng, which check the size again as they read
// it and write into surfaces whose pages are taken only as rows are written; the other
// formats by the image library's decoder of that format (BMP with what bmp_decoding.cpp
// adds), so the size checked is the one the decoder would allocate. XCF and XPM files are recognised and refused (their
// library decoders do not survive hostile files), and so are files of no known format:
// no file reaches a decoder but the one of its format. An SVG text is drawn at the size
// it computes; one that states none is refused, as is an image with a side of no pixels
// (no texture holds one), and one that holds more than the SVG library may parse. A
// decoder that fails without saying why (some stop at the end of the file in silence)
// is given a reason.
#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include <cstdint>
#include <optional>
#include <string>

#include "graphics/asset_files.h"
#include "graphics/image_decoders.h"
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

// An SVG text is read whole, twice (its size and content here in one pass, then by the
// SVG library), which keeps a record of some 500 bytes for each element it draws and 8
// to 30 bytes a number of path data (arcs become curves): within these bounds a text is
// read and parsed in about a second, into at most about 100 MiB, given back before its
// texture is made. Drawing stops at the library's own budget (a patch of the library).
constexpr uint64_t kSvgTextLimit = uint64_t{16} << 20;
constexpr uint64_t kMostSvgElements = 100000;
constexpr uint64_t kMostSvgPathNumbers = 1000000;

// The image library's decoder of a format, which reads the size checked before it.
template <SDL_Surface* (*Load)(SDL_IOStream*)>
SDL_Surface* library_decoder(SDL_IOStream* io, const TextureLimits&) {
    return Load(io);
}

// In the image library's order of trying them (tools/build-media-deps.sh leaves out
// AVIF, JXL, TIFF and WEBP), with the name their failures are given.
constexpr ImageFormat kImageFormats[] = {
    {ImageKind::Tga, "TGA", nullptr, library_decoder<IMG_LoadTGA_IO>},
    {ImageKind::Cur, "CUR", IMG_isCUR, library_decoder<IMG_LoadCUR_IO>},
    {ImageKind::Ico, "ICO", IMG_isICO, library_decoder<IMG_LoadICO_IO>},
    {ImageKind::Bmp, "BMP", IMG_isBMP, decode_bmp},
    {ImageKind::Gif, "GIF", IMG_isGIF, decode_gif},
    {ImageKind::Jpg, "JPEG", IMG_isJPG, decode_jpeg},
    {ImageKind::Lbm, "IFF", IMG_isLBM, library_decoder<IMG_LoadLBM_IO>},
    {ImageKind::Pcx, "PCX", IMG_isPCX, library_decoder<IMG_LoadPCX_IO>},
    {ImageKind::Png, "PNG", IMG_isPNG, decode_png},
    {ImageKind::Pnm, "PNM", IMG_isPNM, library_decoder<IMG_LoadPNM_IO>},
    {ImageKind::Svg, "SVG", IMG_isSVG, library_decoder<IMG_LoadSVG_IO>},
    {ImageKind::Xcf, "XCF", IMG_isXCF, nullptr},
    {ImageKind::Xpm, "XPM", IMG_isXPM, nullptr},
    {ImageKind::Xv, "XV", IMG_isXV, library_decoder<IMG_LoadXV_IO>},
    {ImageKind::Qoi, "QOI", IMG_isQOI, library_decoder<IMG_LoadQOI_IO>},
};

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

// The size an SVG text states, found in the one pass over it that counts what it holds;
// none, with SDL's error text set, when the text is longer, or holds more, than the
// library may parse, ends before its root element does (the library draws what it read
// of a text cut short), or states no size.
std::optional<PixelSize> svg_size_to_draw(SDL_IOStream* io, uint64_t file_size) {
    if (file_size > kSvgTextLimit) {
        SDL_SetError("SVG text of %" SDL_PRIu64 " bytes is longer than the %" SDL_PRIu64 " bytes an SVG image may hold",
                     file_size, kSvgTextLimit);
        return std::nullopt;
    }
    const SvgContent content = svg_content(StreamBytes(io));
    if (!content.whole) {
        SDL_SetError("SVG file is cut short (it ends before its root element does)");
        return std::nullopt;
    }
    if (content.elements > kMostSvgElements) {
        SDL_SetError("SVG image holds more than %" SDL_PRIu64 " elements", kMostSvgElements);
        return std::nullopt;
    }
    if (content.path_numbers > kMostSvgPathNumbers) {
        SDL_SetError("SVG image's paths hold more than %" SDL_PRIu64 " numbers", kMostSvgPathNumbers);
        return std::nullopt;
    }
    if (!content.size) SDL_SetError("SVG image states no size");
    return content.size;
}

// Sets SDL's error text and answers false when the header states rows too short for
// its width (the decoder would allocate and read rows by that length).
bool rows_hold_pixels(const ImageFormat& format, SDL_IOStream* io, const PixelSize& size) {
    const std::optional<RowLength> row = stated_row_length(format.kind, StreamBytes(io), size);
    if (!row || row->stated >= row->needed) return true;
    SDL_SetError("%s header states %" SDL_PRIs64 " bytes per line; a line of %" SDL_PRIs64 " pixels needs %" SDL_PRIs64,
                 format.name, row->stated, size.width, row->needed);
    return false;
}

// The image library's JPEG test reads the file's markers up to its first scan, and fails
// a file that ends before that; a file that opens as JPEG files do (the start-of-image
// marker and the next marker's first byte) but fails it, and every other test, goes to
// the JPEG decoder all the same, which says what is wrong with it (that it is cut short).
bool opens_as_jpeg(SDL_IOStream* io) {
    Uint8 start[3] = {};
    const bool read = SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) == 0 && SDL_ReadIO(io, start, 3) == 3;
    SDL_SeekIO(io, 0, SDL_IO_SEEK_SET);
    return read && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

const ImageFormat* format_of(SDL_IOStream* io, const char* extension) {
    for (const ImageFormat& format : kImageFormats)
        if (format.is ? format.is(io) : extension && SDL_strcasecmp(extension, format.name) == 0) return &format;
    if (opens_as_jpeg(io))
        for (const ImageFormat& format : kImageFormats)
            if (format.kind == ImageKind::Jpg) return &format;
    return nullptr;
}

// Sets SDL's error text and answers false when the file must not be decoded: its
// format is refused, or its declared size does not fit.
bool may_decode(const ImageFormat& format, SDL_IOStream* io, uint64_t file_size, const TextureLimits& limits) {
    if (!format.decode) {
        SDL_SetError("%s images are not supported", format.name);
        return false;
    }
    const bool svg = format.kind == ImageKind::Svg;
    const std::optional<PixelSize> size =
        svg ? svg_size_to_draw(io, file_size) : declared_image_size(format.kind, StreamBytes(io));
    if (!size) return !svg;
    if (!texture_size_fits(limits, *size) || !rows_hold_pixels(format, io, *size) ||
        !file_holds_pixels(format.kind, io, *size, file_size))
        return false;
    if (format.kind == ImageKind::Qoi && !qoi_chunks_cover(StreamBytes(io), file_size, *size)) {
        SDL_SetError("QOI file is cut short (it ends before its picture does)");
        return false;
    }
    return true;
}

}  // namespace

SDL_Surface* create_decoded_surface(int width, int height, SDL_PixelFormat format) {
    static const char* const kPixels = "zvb.decoded_pixels";
    if (width <= 0 || height <= 0 || SDL_BYTESPERPIXEL(format) == 0) {
        SDL_SetError("no surface of %d x %d pixels", width, height);
        return nullptr;
    }
    const size_t pitch = (size_t(width) * SDL_BYTESPERPIXEL(format) + 3) & ~size_t{3};
    if (pitch > size_t{INT32_MAX}) {
        SDL_SetError("no surface of %d x %d pixels", width, height);
        return nullptr;
    }
    void* pixels = SDL_calloc(size_t(height), pitch);
    if (!pixels) {
        SDL_OutOfMemory();
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateSurfaceFrom(width, height, format, pixels, static_cast<int>(pitch));
    if (!surface) {
        SDL_free(pixels);
        return nullptr;
    }
    // The surface hands its pixels back when it goes (also when this fails).
    const auto give_back = [](void*, void* value) { SDL_free(value); };
    if (!SDL_SetPointerPropertyWithCleanup(SDL_GetSurfaceProperties(surface), kPixels, pixels, give_back, nullptr)) {
        SDL_DestroySurface(surface);
        return nullptr;
    }
    return surface;
}

TextureLimits texture_limits(SDL_Renderer* r) {
    const int64_t named =
        SDL_GetNumberProperty(SDL_GetRendererProperties(r), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0);
    return TextureLimits{named > 0 ? named : kUnnamedTextureSide, kMostTexturePixels};
}

bool texture_size_fits(const TextureLimits& limits, const PixelSize& size) {
    if (size.width <= 0 || size.height <= 0) {
        SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels is empty", size.width, size.height);
        return false;
    }
    if (size.width > limits.side || size.height > limits.side) {
        SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels is larger than the largest texture (%" SDL_PRIs64
                     " x %" SDL_PRIs64 ")",
                     size.width, size.height, limits.side, limits.side);
        return false;
    }
    if (size.width * size.height > limits.pixels) {
        SDL_SetError("image of %" SDL_PRIs64 " x %" SDL_PRIs64 " pixels holds more than %" SDL_PRIs64 " pixels",
                     size.width, size.height, limits.pixels);
        return false;
    }
    return true;
}

const ImageFormat* image_format_of(std::string_view bytes, const char* extension) {
    SDL_IOStream* io = asset_stream(bytes);
    if (!io) return nullptr;
    const ImageFormat* format = format_of(io, extension);
    SDL_CloseIO(io);
    return format;
}

SDL_Surface* decode_image(std::string_view bytes, const char* extension, const TextureLimits& limits) {
    SDL_IOStream* io = asset_stream(bytes);
    if (!io) return nullptr;
    const ImageFormat* format = format_of(io, extension);
    SDL_Surface* image = nullptr;
    if (!format) {
        SDL_SetError("Unsupported image format");
    } else if (may_decode(*format, io, bytes.size(), limits)) {
        SDL_ClearError();
        if (SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) == 0) image = format->decode(io, limits);
        if (!image && !*SDL_GetError()) SDL_SetError("%s file is damaged or cut short", format->name);
    }
    SDL_CloseIO(io);
    return image;
}

SDL_Surface* load_image_surface(SDL_Renderer* r, const std::string& path) {
    std::string bytes;
    if (!read_asset_file(path, kImageFileLimit, bytes)) return nullptr;
    return decode_image(bytes, file_extension(path), texture_limits(r));
}

}  // namespace zvb
