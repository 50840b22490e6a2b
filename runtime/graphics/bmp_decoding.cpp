// BMP files through the image library's decoder, with what it leaves out said and done
// here: a file whose colour masks fit no pixel format is refused with the reason (the
// decoder would fail making its surface, saying only that the format is invalid), and an
// uncompressed file of 32 bits a pixel is opaque: its fourth bytes are unused, as the
// format has them, where the decoder took them for alpha whenever any was not 0 (a file
// whose writer left other bytes there loaded mostly translucent).
#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include "graphics/image_decoders.h"
#include "graphics/image_size.h"

namespace zvb {

namespace {

// Sets SDL's error text and answers false when no pixel format has the layout's masks.
bool masks_fit(const BmpLayout& l) {
    if (SDL_GetPixelFormatForMasks(static_cast<int>(l.bits), l.red, l.green, l.blue, l.alpha) !=
        SDL_PIXELFORMAT_UNKNOWN)
        return true;
    if ((l.red & l.green) || (l.red & l.blue) || (l.green & l.blue) || (l.alpha & (l.red | l.green | l.blue))) {
        SDL_SetError("BMP image's colour masks overlap (red 0x%08" SDL_PRIX32 ", green 0x%08" SDL_PRIX32
                     ", blue 0x%08" SDL_PRIX32 ", alpha 0x%08" SDL_PRIX32 ")",
                     l.red, l.green, l.blue, l.alpha);
    } else if (l.masks_given) {
        SDL_SetError("BMP images of %u bpp with colour masks red 0x%08" SDL_PRIX32 ", green 0x%08" SDL_PRIX32
                     ", blue 0x%08" SDL_PRIX32 ", alpha 0x%08" SDL_PRIX32 " are not supported",
                     l.bits, l.red, l.green, l.blue, l.alpha);
    } else {
        SDL_SetError("%u bpp BMP images are not supported", l.bits);
    }
    return false;
}

void make_opaque(SDL_Surface* s) {
    if (s->format != SDL_PIXELFORMAT_ARGB8888) return;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
        for (int x = 0; x < s->w; ++x) row[x] |= 0xFF000000u;
    }
}

}  // namespace

SDL_Surface* decode_bmp(SDL_IOStream* io, const TextureLimits&) {
    const std::optional<BmpLayout> layout = bmp_layout(StreamBytes(io));
    if (layout && !masks_fit(*layout)) return nullptr;
    if (SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) != 0) return nullptr;
    SDL_Surface* s = IMG_LoadBMP_IO(io);
    if (s && layout && layout->bits == 32 && !layout->masks_given && layout->compression == 0) make_opaque(s);
    return s;
}

}  // namespace zvb
