// Image files for textures, for every builtin that loads them (GFX.LOADIMAGE,
// SPRITE.LOAD, the tilesets and image layers of maps).
#pragma once

#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>

#include <string>

#include "graphics/image_size.h"

namespace zvb {

// The formats the loader knows, in the image library's order of trying them
// (tools/build-media-deps.sh leaves out AVIF, JXL, TIFF and WEBP), with the library's
// test and decoder of each.
struct ImageFormat {
    ImageKind kind;
    bool (*is)(SDL_IOStream*);  // null: known by the name's extension alone (TGA)
    SDL_Surface* (*load)(SDL_IOStream*);
};
inline constexpr ImageFormat kImageFormats[] = {
    {ImageKind::Tga, nullptr, IMG_LoadTGA_IO}, {ImageKind::Cur, IMG_isCUR, IMG_LoadCUR_IO},
    {ImageKind::Ico, IMG_isICO, IMG_LoadICO_IO}, {ImageKind::Bmp, IMG_isBMP, IMG_LoadBMP_IO},
    {ImageKind::Gif, IMG_isGIF, IMG_LoadGIF_IO}, {ImageKind::Jpg, IMG_isJPG, IMG_LoadJPG_IO},
    {ImageKind::Lbm, IMG_isLBM, IMG_LoadLBM_IO}, {ImageKind::Pcx, IMG_isPCX, IMG_LoadPCX_IO},
    {ImageKind::Png, IMG_isPNG, IMG_LoadPNG_IO}, {ImageKind::Pnm, IMG_isPNM, IMG_LoadPNM_IO},
    {ImageKind::Svg, IMG_isSVG, IMG_LoadSVG_IO}, {ImageKind::Xcf, IMG_isXCF, IMG_LoadXCF_IO},
    {ImageKind::Xpm, IMG_isXPM, IMG_LoadXPM_IO}, {ImageKind::Xv, IMG_isXV, IMG_LoadXV_IO},
    {ImageKind::Qoi, IMG_isQOI, IMG_LoadQOI_IO},
};

// Null with SDL's error set when the file cannot be read or decoded, or when it
// declares more pixels on a side than the renderer's largest texture (then before any
// of them is allocated).
SDL_Surface* load_image_surface(SDL_Renderer* r, const std::string& path);
SDL_Texture* load_image_texture(SDL_Renderer* r, const std::string& path);

}  // namespace zvb
