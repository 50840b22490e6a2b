// Image files for textures, for every builtin that loads them (GFX.LOADIMAGE,
// SPRITE.LOAD, the tilesets and image layers of maps), and textures of surfaces.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/image_size.h"

namespace zvb {

// The bytes of a stream, for the image-size reader (it moves the stream's position).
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

// The largest image a texture may hold: on a side, and in pixels in all.
struct TextureLimits {
    int64_t side, pixels;
};

// The limits of the renderer's textures.
TextureLimits texture_limits(SDL_Renderer* r);

// Sets SDL's error text and answers false when an image of this size does not fit the
// limits (a side of no pixels fits none).
bool texture_size_fits(const TextureLimits& limits, const PixelSize& size);

// A format the loader knows: its image library's format test (null: known by the file
// name's extension alone, as TGA is) and its decoder, which checks the size it reads
// against the limits before it allocates pixels (null: the format is known only to be
// refused).
struct ImageFormat {
    ImageKind kind;
    const char* name;
    bool (*is)(SDL_IOStream*);
    SDL_Surface* (*decode)(SDL_IOStream*, const TextureLimits&);
};

// The format of the bytes as the loader decides it (the formats' own tests in the image
// library's order, TGA by the extension, given without its dot or null); null for none.
const ImageFormat* image_format_of(std::string_view bytes, const char* extension);

// The image the bytes hold. Null with SDL's error set, never empty, when they hold no
// image of a format that loads or cannot be decoded, or when the header declares more
// pixels than the limits allow or than the file can hold (then before any pixel is
// allocated).
SDL_Surface* decode_image(std::string_view bytes, const char* extension, const TextureLimits& limits);

// The same for the file at the path, within the renderer's limits.
SDL_Surface* load_image_surface(SDL_Renderer* r, const std::string& path);

// A static texture of the surface's pixels, as SDL_CreateTextureFromSurface makes it but
// sampled at whole pixels (nearest), with no converted copy of the whole surface beside
// it (null surface: null). Null with SDL's error set.
SDL_Texture* surface_texture(SDL_Renderer* r, SDL_Surface* surface);

// The texture of the image file at the path, its decoded surface freed once the texture
// holds the pixels: one load takes at most the picture's decoded pixels and the texture
// at once. Null with SDL's error set; `decoded`, when given, tells whether the file
// decoded (and the texture failed) or not.
SDL_Texture* load_image_texture(SDL_Renderer* r, const std::string& path, bool* decoded = nullptr);

}  // namespace zvb
