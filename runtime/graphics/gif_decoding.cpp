// GIF files through giflib, read record by record: the first image only, as a still
// picture is shown, with the transparent index of the graphic control block last met
// before it. Its descriptor's size is checked against the limits before any pixel is
// allocated (the image-size reader takes the same descriptor), and nothing after that
// image is read. The surface holds the image's indices under a palette of all 256
// entries, the colour table's (the image's own, else the global one) and opaque black
// past its end (as the image library's textures showed them), so any index a file
// holds has a colour; the transparent index is the surface's colour key. An image whose
// data ends before its last row fails.
#include <gif_lib.h>

#include <iterator>
#include <memory>

#include "graphics/image_decoders.h"

namespace zvb {

namespace {

int read_stream(GifFileType* gif, GifByteType* out, int n) {
    if (n <= 0) return 0;
    return static_cast<int>(SDL_ReadIO(static_cast<SDL_IOStream*>(gif->UserData), out, static_cast<size_t>(n)));
}

struct CloseGif {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using Gif = std::unique_ptr<GifFileType, CloseGif>;

// Sets SDL's error text for giflib's error code; false.
bool damaged(int error) {
    const char* reason = GifErrorString(error);
    SDL_SetError("GIF file is damaged or cut short (%s)", reason ? reason : "unknown error");
    return false;
}

// Reads the records up to the first image's descriptor and gives the transparent index
// of the graphic control block last met before it, -1 for none; false (the error set)
// when there is no image.
bool read_to_first_image(GifFileType* gif, int& transparent) {
    constexpr int kControlFlags = 1, kControlIndex = 4;  // in the block, after its length
    transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return damaged(gif->Error);
        if (record == TERMINATE_RECORD_TYPE) {
            SDL_SetError("GIF file holds no image");
            return false;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR || damaged(gif->Error);
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return damaged(gif->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= kControlIndex)
            transparent = (block[kControlFlags] & 1) ? block[kControlIndex] : -1;
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return damaged(gif->Error);
    }
}

bool set_palette(SDL_Surface* surface, const ColorMapObject* map) {
    SDL_Palette* palette = SDL_CreateSurfacePalette(surface);
    if (!palette) return false;
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        const bool mapped = map && i < map->ColorCount;
        colours[i] = mapped ? SDL_Color{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255}
                            : SDL_Color{0, 0, 0, 255};
    }
    return SDL_SetPaletteColors(palette, colours, 0, 256);
}

// The rows in the order the file stores them; interlaced: every eighth from 0, every
// eighth from 4, every fourth from 2, every second from 1.
bool read_rows(GifFileType* gif, SDL_Surface* surface) {
    struct Pass {
        int first, step;
    };
    static constexpr Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}}, kPlain[] = {{0, 1}};
    const bool interlaced = gif->Image.Interlace;
    const Pass* passes = interlaced ? kInterlaced : kPlain;
    const size_t count = interlaced ? std::size(kInterlaced) : std::size(kPlain);
    for (size_t p = 0; p < count; ++p)
        for (int y = passes[p].first; y < surface->h; y += passes[p].step) {
            auto* row = static_cast<GifPixelType*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
            if (DGifGetLine(gif, row, surface->w) == GIF_ERROR) return damaged(gif->Error);
        }
    return true;
}

}  // namespace

SDL_Surface* decode_gif(SDL_IOStream* io, const TextureLimits& limits) {
    int error = 0;
    const Gif gif(DGifOpen(io, read_stream, &error));
    if (!gif) {
        damaged(error);
        return nullptr;
    }
    int transparent = -1;
    if (!read_to_first_image(gif.get(), transparent)) return nullptr;
    const GifImageDesc& image = gif->Image;
    if (!texture_size_fits(limits, PixelSize{image.Width, image.Height})) return nullptr;
    SDL_Surface* surface = create_decoded_surface(image.Width, image.Height, SDL_PIXELFORMAT_INDEX8);
    if (!surface) return nullptr;
    const bool made = set_palette(surface, image.ColorMap ? image.ColorMap : gif->SColorMap) &&
                      (transparent < 0 || SDL_SetSurfaceColorKey(surface, true, static_cast<Uint32>(transparent))) &&
                      read_rows(gif.get(), surface);
    if (made) return surface;
    SDL_DestroySurface(surface);
    return nullptr;
}

}  // namespace zvb
