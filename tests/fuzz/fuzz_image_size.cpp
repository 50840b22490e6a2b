// Fuzz target of the image loader: every input goes through decode_image, what
// GFX.LOADIMAGE, SPRITE.LOAD and the map loader call, with its size checks, in this
// process, as a file of no extension and as one named .tga (TGA, known by its name
// alone, takes any bytes). Nothing is skipped: every format the loader accepts is
// decoded, and the formats it refuses must be refused.
//
// The limits are smaller than a renderer's, 4096 on a side and 4 megapixels, so that
// every input stays fast; the loader refuses larger images before decoding them. A
// surface made is checked against what the image-size reader declares for the bytes:
// never larger on a side (for the loader's own GIF, JPEG and PNG decoders, exactly as
// large), and none made where the reader found no size, nor from fewer bytes than the
// least file size the reader gives for the declared pixels, nor from a QOI file whose
// chunks end before its pixels do. A BMP surface has the pixel format of the colour masks
// the BMP layout reader finds, the ones the loader checks before decoding (so the check
// reads the header as the decoder does), and one of 32 bits a pixel without masks is
// opaque. A failure always says why.
// No allocation a decoder asks for may fail the sanitizer's bounds: a header field that
// would ask for more is refused before the decoder runs.
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "graphics/image_loading.h"
#include "graphics/image_size.h"

namespace {

constexpr zvb::TextureLimits kLimits{4096, int64_t{1} << 22};

void check_bmp(SDL_Surface* surface, const zvb::ByteSource& file) {
    const std::optional<zvb::BmpLayout> l = zvb::bmp_layout(file);
    if (!l || surface->format != SDL_GetPixelFormatForMasks(static_cast<int>(l->bits), l->red, l->green, l->blue,
                                                            l->alpha))
        std::abort();
    if (l->bits != 32 || l->masks_given || l->compression != 0) return;
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                          static_cast<size_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            if ((row[x] >> 24) != 0xFF) std::abort();
    }
}

void check(std::string_view bytes, const char* extension) {
    SDL_ClearError();
    SDL_Surface* surface = zvb::decode_image(bytes, extension, kLimits);
    if (!surface) {
        if (!*SDL_GetError()) std::abort();
        return;
    }
    const zvb::ImageFormat* format = zvb::image_format_of(bytes, extension);
    if (!format || !format->decode) std::abort();
    const zvb::MemoryBytes file(bytes);
    const std::optional<zvb::PixelSize> declared = zvb::declared_image_size(format->kind, file);
    if (!declared || surface->w > declared->width || surface->h > declared->height ||
        bytes.size() < zvb::least_file_size(format->kind, file, *declared) ||
        (format->kind == zvb::ImageKind::Qoi && !zvb::qoi_chunks_cover(file, bytes.size(), *declared)))
        std::abort();
    const bool ours = format->kind == zvb::ImageKind::Gif || format->kind == zvb::ImageKind::Jpg ||
                      format->kind == zvb::ImageKind::Png;
    if (ours && (surface->w != declared->width || surface->h != declared->height)) std::abort();
    if (format->kind == zvb::ImageKind::Bmp) check_bmp(surface, file);
    SDL_DestroySurface(surface);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes, nullptr);
    check(bytes, "tga");
    return 0;
}
