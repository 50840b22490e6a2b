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
// test and decoder of each, and the name its failures are given.
struct ImageFormat {
    ImageKind kind;
    const char* name;
    bool (*is)(SDL_IOStream*);  // null: known by the name's extension alone (TGA)
    SDL_Surface* (*load)(SDL_IOStream*);
};
inline constexpr ImageFormat kImageFormats[] = {
    {ImageKind::Tga, "TGA", nullptr, IMG_LoadTGA_IO}, {ImageKind::Cur, "CUR", IMG_isCUR, IMG_LoadCUR_IO},
    {ImageKind::Ico, "ICO", IMG_isICO, IMG_LoadICO_IO}, {ImageKind::Bmp, "BMP", IMG_isBMP, IMG_LoadBMP_IO},
    {ImageKind::Gif, "GIF", IMG_isGIF, IMG_LoadGIF_IO}, {ImageKind::Jpg, "JPEG", IMG_isJPG, IMG_LoadJPG_IO},
    {ImageKind::Lbm, "IFF", IMG_isLBM, IMG_LoadLBM_IO}, {ImageKind::Pcx, "PCX", IMG_isPCX, IMG_LoadPCX_IO},
    {ImageKind::Png, "PNG", IMG_isPNG, IMG_LoadPNG_IO}, {ImageKind::Pnm, "PNM", IMG_isPNM, IMG_LoadPNM_IO},
    {ImageKind::Svg, "SVG", IMG_isSVG, IMG_LoadSVG_IO}, {ImageKind::Xcf, "XCF", IMG_isXCF, IMG_LoadXCF_IO},
    {ImageKind::Xpm, "XPM", IMG_isXPM, IMG_LoadXPM_IO}, {ImageKind::Xv, "XV", IMG_isXV, IMG_LoadXV_IO},
    {ImageKind::Qoi, "QOI", IMG_isQOI, IMG_LoadQOI_IO},
};

// Null with SDL's error set, never empty, when the file cannot be read or decoded, or
// when its header declares more pixels than a texture may hold or than the file can
// hold (then before any pixel is allocated).
SDL_Surface* load_image_surface(SDL_Renderer* r, const std::string& path);
SDL_Texture* load_image_texture(SDL_Renderer* r, const std::string& path);

}  // namespace zvb
