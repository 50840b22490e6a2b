// Textures of decoded pictures, for every builtin that makes textures of files or of
// pixels read back (GFX.LOADIMAGE, SPRITE.LOAD, the images of maps, GFX.CAPTURE,
// GFX.COLOR_TO_ALPHA). Every such texture is sampled at whole pixels (nearest), as
// shapes are drawn: on a screen of a whole-number scale each pixel of a picture covers
// whole pixels of the window, pixel art stays sharp, and a tile or a sprite's frame cut
// from a sheet never blends in its neighbours at its edges. A picture drawn smaller than
// its size therefore shows some of its pixels and skips the others, unsmoothed.
//
// A picture of 8192 x 8192 pixels takes 256 MiB, so no copy of it is made beside the
// decoded surface and the texture: the texture is made as SDL_CreateTextureFromSurface
// makes it (the same choice of format, a colour key made transparency, the surface's
// blend mode), but where its format differs from the surface's the pixels are converted
// and uploaded a band of rows at a time, and a loaded file's surface is freed as soon as
// its texture holds the pixels.
#include <SDL3/SDL.h>

#include <algorithm>
#include <string>

#include "graphics/image_loading.h"

namespace zvb {

namespace {

// A band of converted rows takes about this much memory, whatever the picture's size.
constexpr size_t kBandBytes = size_t{1} << 20;

const SDL_PixelFormat* renderer_formats(SDL_Renderer* r) {
    return static_cast<const SDL_PixelFormat*>(
        SDL_GetPointerProperty(SDL_GetRendererProperties(r), SDL_PROP_RENDERER_TEXTURE_FORMATS_POINTER, nullptr));
}

bool takes(const SDL_PixelFormat* formats, SDL_PixelFormat format) {
    for (; formats && *formats != SDL_PIXELFORMAT_UNKNOWN; ++formats)
        if (*formats == format) return true;
    return false;
}

bool palette_has_alpha(const SDL_Palette* palette) {
    if (!palette) return false;
    for (int i = 0; i < palette->ncolors; ++i)
        if (palette->colors[i].a != SDL_ALPHA_OPAQUE) return true;
    return false;
}

// The texture format SDL_CreateTextureFromSurface chooses for the surface: the surface's
// own where the renderer takes it (with a colour key, its form with alpha), else the
// renderer's first format with alpha exactly when the surface has transparency.
SDL_PixelFormat texture_format(SDL_Renderer* r, SDL_Surface* s) {
    const SDL_PixelFormat* formats = renderer_formats(r);
    if (!formats || *formats == SDL_PIXELFORMAT_UNKNOWN) return s->format;
    const bool keyed = SDL_SurfaceHasColorKey(s);
    const bool alpha = SDL_ISPIXELFORMAT_ALPHA(s->format) || keyed ||
                       palette_has_alpha(SDL_GetSurfacePalette(s));
    if (!SDL_ISPIXELFORMAT_ALPHA(s->format) && keyed) {
        if (s->format == SDL_PIXELFORMAT_XRGB8888 && takes(formats, SDL_PIXELFORMAT_ARGB8888))
            return SDL_PIXELFORMAT_ARGB8888;
        if (s->format == SDL_PIXELFORMAT_XBGR8888 && takes(formats, SDL_PIXELFORMAT_ABGR8888))
            return SDL_PIXELFORMAT_ABGR8888;
    } else if (takes(formats, s->format)) {
        return s->format;
    }
    for (const SDL_PixelFormat* f = formats; *f != SDL_PIXELFORMAT_UNKNOWN; ++f)
        if (!SDL_ISPIXELFORMAT_FOURCC(*f) && SDL_ISPIXELFORMAT_ALPHA(*f) == alpha) return *f;
    return formats[0];
}

// Converts the rows [y, y + n) of the surface, as the whole surface would convert (its
// palette and colour key), and uploads them to the same rows of the texture.
bool upload_band(SDL_Texture* texture, SDL_PixelFormat format, SDL_Surface* s, int y, int n) {
    SDL_Surface* rows = SDL_CreateSurfaceFrom(s->w, n, s->format, static_cast<Uint8*>(s->pixels) + size_t(y) * s->pitch,
                                              s->pitch);
    if (!rows) return false;
    Uint32 key = 0;
    bool made = (!SDL_GetSurfacePalette(s) || SDL_SetSurfacePalette(rows, SDL_GetSurfacePalette(s))) &&
                (!SDL_GetSurfaceColorKey(s, &key) || SDL_SetSurfaceColorKey(rows, true, key));
    SDL_Surface* band = made ? SDL_ConvertSurface(rows, format) : nullptr;
    SDL_DestroySurface(rows);
    const SDL_Rect where{0, y, s->w, n};
    made = band && SDL_UpdateTexture(texture, &where, band->pixels, band->pitch);
    SDL_DestroySurface(band);
    return made;
}

bool upload(SDL_Texture* texture, SDL_PixelFormat format, SDL_Surface* s) {
    if (!SDL_LockSurface(s)) return false;
    bool made = true;
    if (format == s->format && !SDL_SurfaceHasColorKey(s)) {
        made = SDL_UpdateTexture(texture, nullptr, s->pixels, s->pitch);
    } else {
        const int band = static_cast<int>(std::max<size_t>(1, kBandBytes / (size_t(s->w) * 4)));
        for (int y = 0; made && y < s->h; y += band) made = upload_band(texture, format, s, y, std::min(band, s->h - y));
    }
    SDL_UnlockSurface(s);
    return made;
}

}  // namespace

SDL_Texture* surface_texture(SDL_Renderer* r, SDL_Surface* s) {
    if (!s) return nullptr;
    const SDL_PixelFormat format = texture_format(r, s);
    SDL_Texture* texture = SDL_CreateTexture(r, format, SDL_TEXTUREACCESS_STATIC, s->w, s->h);
    if (!texture) return nullptr;
    if (!upload(texture, format, s)) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    if (!SDL_SurfaceHasColorKey(s)) SDL_GetSurfaceBlendMode(s, &blend);
    SDL_SetTextureBlendMode(texture, blend);
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
    return texture;
}

SDL_Texture* load_image_texture(SDL_Renderer* r, const std::string& path, bool* decoded) {
    SDL_Surface* surface = load_image_surface(r, path);
    if (decoded) *decoded = surface != nullptr;
    SDL_Texture* texture = surface_texture(r, surface);
    SDL_DestroySurface(surface);
    return texture;
}

}  // namespace zvb
