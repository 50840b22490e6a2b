// Drawing a texture onto the screen, for every builtin that does (images, sprites, tiles,
// the layers of maps).
//
// A rectangle reaching far past the screen is cut to it before SDL sees it: the software
// renderer scales a copy that leaves the screen into a picture of the whole rectangle
// first (GFX.DRAWIMAGE ID, 0, 0, 1E9, 5 asked for 20 GB and never ended), and a GL driver
// spends a second on a quad of a billion pixels. A rectangle within half the screen's size
// of it is drawn as it is, in one call; one beyond is drawn as the parts of it the screen
// shows: the whole pixels of the picture it shows entirely, in one call, and the pixel at
// each cut edge, which shows one colour however it is cut, stretched to that edge. So the
// screen shows what it would have shown, and the cost is that of the screen. The same
// holds for a turned or mirrored picture, cut to the screen as the turn sees it.
//
// Every draw is counted against the bound on what a frame may hold (frame_present.h).
#pragma once

#include <SDL3/SDL.h>

namespace zvb {

// A rectangle of the screen in its logical pixels, in doubles: a size past what a float
// holds (1E300) is still a size, and cut like any other.
struct ScreenArea {
    double x, y, w, h;
};
inline ScreenArea area_of(const SDL_FRect& r) { return ScreenArea{r.x, r.y, r.w, r.h}; }

// A part of a texture in its pixels, in doubles, as a program or a sheet's cell gives it:
// one reaching past the texture (1E9, -1E300) is cut to it before any rounding.
struct TexturePart {
    double x, y, w, h;
};

// The part `src` of the texture (null: all of it) into `dst`, showing no pixel from
// outside the part (drawn_part, media_parts.h). The part maps onto `dst` whole: where it
// reaches past the texture, what lies inside the texture is drawn where it maps, at that
// scale, and the rest of `dst` is left as it was (a sheet's cell overhanging its image
// is cut, not stretched). An area or a part with a coordinate that is not finite, or a
// part of no size, draws nothing.
void draw_texture(SDL_Renderer* r, SDL_Texture* t, const TexturePart* src, const ScreenArea& dst);

// The same turned by `angle` degrees clockwise about `pivot` (from dst's corner; null: its
// centre) and mirrored by `flip` within dst, as SDL_RenderTextureRotated draws it.
void draw_texture_turned(SDL_Renderer* r, SDL_Texture* t, const TexturePart* src, const ScreenArea& dst, double angle,
                         const SDL_FPoint* pivot, SDL_FlipMode flip);

}  // namespace zvb
