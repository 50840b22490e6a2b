// PNG files through libpng, read through the stream with a reader for which the end of
// the file is an error: a file cut short anywhere, inside a chunk's data as well as
// before its pixels are whole, fails at once. Only the chunks that make the picture are
// read (header, palette, transparency, pixels); every other chunk is skipped unread,
// and nothing after the pixels is read. The header chunk must come first, as the format
// requires, and its size is checked against the limits before any pixel is allocated
// (the image-size reader takes the same chunk).
//
// Colours stay as the file holds them (no gamma or colour-space correction): 16-bit
// samples are scaled to 8 bits to the nearest (v / 257 rounded, as ImageMagick scales
// them; their high byte alone is one step off for half of all values), palettes and grey
// levels become RGB, and transparency (an alpha channel, or a tRNS chunk's alpha for
// palette entries or its transparent grey level or colour) becomes an alpha channel. The
// surface holds 8-bit B, G, R and alpha (an unused byte for an opaque picture), the layout
// renderers take as they are.
//
// libpng leaves a failing read by longjmp, so the function that reads holds nothing
// with a destructor, and what it makes is handed out through memory before anything
// can jump.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "graphics/image_decoders.h"

namespace zvb {

namespace {

struct PngRead {
    SDL_IOStream* io;
    char reason[128];  // libpng's words for why it stopped
};

void read_exactly(png_structp png, png_bytep out, size_t n) {
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (SDL_ReadIO(read->io, out, n) != n) png_error(png, "the file ends early");
}

[[noreturn]] void stop(png_structp png, png_const_charp message) {
    SDL_strlcpy(static_cast<PngRead*>(png_get_error_ptr(png))->reason, message, sizeof(PngRead::reason));
    png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// What the reading makes, handed to the caller whether it finishes or not.
struct PngDecoding {
    SDL_Surface* surface = nullptr;
    png_bytep* rows = nullptr;
};

// False with SDL's error set when the file does not decode within the limits.
bool read_png(png_structp png, png_infop info, const TextureLimits& limits, PngDecoding& made) {
    if (setjmp(png_jmpbuf(png))) {
        SDL_SetError("PNG file is damaged or cut short (%s)", static_cast<PngRead*>(png_get_error_ptr(png))->reason);
        return false;
    }
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!texture_size_fits(limits, PixelSize{width, height})) return false;
    png_set_scale_16(png);
    png_set_expand(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // an unused byte after B, G, R
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_rowbytes(png, info) != size_t{width} * 4) {
        SDL_SetError("PNG file of an unknown pixel layout");
        return false;
    }
    made.surface = create_decoded_surface(static_cast<int>(width), static_cast<int>(height),
                                          alpha ? SDL_PIXELFORMAT_BGRA32 : SDL_PIXELFORMAT_BGRX32);
    if (!made.surface) return false;
    made.rows = static_cast<png_bytep*>(SDL_malloc(sizeof(png_bytep) * height));
    if (!made.rows) return SDL_OutOfMemory();
    for (png_uint_32 y = 0; y < height; ++y)
        made.rows[y] = static_cast<png_bytep>(made.surface->pixels) + static_cast<size_t>(y) * made.surface->pitch;
    png_read_image(png, made.rows);
    return true;
}

// Whether the stream starts with the signature and then the header chunk (libpng would
// take other chunks before the header); the stream is left where it was.
bool starts_with_header(SDL_IOStream* io) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    const Sint64 at = SDL_TellIO(io);
    char start[16];
    const bool header = SDL_ReadIO(io, start, sizeof start) == sizeof start &&
                        std::memcmp(start, kSignature, 8) == 0 && std::memcmp(start + 12, "IHDR", 4) == 0;
    return SDL_SeekIO(io, at, SDL_IO_SEEK_SET) == at && header;
}

}  // namespace

SDL_Surface* decode_png(SDL_IOStream* io, const TextureLimits& limits) {
    if (!starts_with_header(io)) {
        SDL_SetError("PNG file does not begin with its header chunk");
        return nullptr;
    }
    PngRead read{io, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, stop, ignore_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SDL_OutOfMemory();
        return nullptr;
    }
    png_set_read_fn(png, &read, read_exactly);
    PngDecoding made;
    const bool decoded = read_png(png, info, limits, made);
    png_destroy_read_struct(&png, &info, nullptr);
    SDL_free(made.rows);
    if (decoded) return made.surface;
    SDL_DestroySurface(made.surface);
    return nullptr;
}

}  // namespace zvb
