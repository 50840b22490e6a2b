// The graphics builtins in their one registration order, and their registration.
// The sprite, tilemap, camera, particle, Tiled and AUDIO. families register with their
// own files; their places in this order are kept by the families themselves.
#include "engine/builtin_registration.h"
#include "game2d/game2d.h"
#include "graphics/graphics_bodies.h"
#include "graphics/graphics_builtins.h"
#include "graphics/graphics_state.h"
#include "graphics/media_parts.h"
#include "media/media_setup.h"
#include "sound/sound_builtins.h"

namespace zvb {

namespace {

const BuiltinRow kGraphicsRows[] = {
    {"SCREEN", 2, 4, screen_body},
    {"SCREENWIDTH", 0, 0, screen_size_body},
    {"SCREENHEIGHT", 0, 0, screen_size_body},
    {"SCREENFLIP", 0, 0, screenflip_body},
    {"DRAWCOLOR", 3, 4, drawcolor_body},
    {"SETFONT", 2, 2, setfont_body},
    {"PSET", 1, 5, pset_body},
    {"GFX.PLOT_POINTS", 2, 3, plot_points_body},
    {"GFX.PLOT_POINTS_TEX", 3, 4, plot_points_tex_body},
    {"GFX.HSV_RGB", 3, 3, hsv_rgb_body},
    {"LINE", 1, 7, line_body},
    {"RECT", 1, 8, rect_body},
    {"CIRCLE", 1, 7, circle_body},
    {"ELLIPSE", 1, 8, ellipse_body},
    {"ROUNDED_RECT", 1, 9, rounded_rect_body},
    {"CIRCLE_SECTOR", 1, 9, circle_sector_body},
    {"TEXT", 3, 6, text_body},
    {"PLOTRAW", 3, 5, plotraw_body},
    {"TOGGLE_FULLSCREEN", 0, 0, toggle_fullscreen_body},
    {"GFX.POLLEVENT", 0, 0, pollevent_body},
    {"GFX.KEYSTATE", 1, 1, keystate_body},
    {"GFX.MOUSEX", 0, 0, window_mouse_body},
    {"GFX.MOUSEY", 0, 0, window_mouse_body},
    {"GFX.MOUSEBUTTON", 0, 1, mouse_button_body},
    {"GFX.DELAY", 1, 1, delay_body},
    {"GFX.TICKS", 0, 0, ticks_body},
    {"GFX.CLOSE", 0, 0, close_body},
    {"GFX.LOADIMAGE", 1, 1, loadimage_body},
    {"GFX.DRAWIMAGE", 2, 6, drawimage_body},
    {"GFX.FREEIMAGE", 1, 1, freeimage_body},
    {"GFX.CAPTURE", 0, 0, capture_body},
    {"GFX.DRAW_CAPTURE", 1, 1, draw_capture_body},
    {"GFX.FADE", 2, 5, fade_body},
    {"GFX.SAVE_IMAGE", 2, 2, save_image_body},
    {"GFX.SAVE_SCREENSHOT", 1, 5, save_screenshot_body},
    {"GFX.DRAWIMAGE_REGION", 7, 9, drawimage_region_body},
    {"GFX.DRAWIMAGE_EX", 3, 7, drawimage_ex_body},
    {"GFX.COLOR_TO_ALPHA", 1, 5, color_to_alpha_body},
    {"GFX.TEXTSIZE", 1, 1, textsize_body},
    {"MOUSEX", 0, 0, logical_mouse_body},
    {"MOUSEY", 0, 0, logical_mouse_body},
    {"MOUSEB", 1, 1, mouse_button_body},
    {"TURTLE.FORWARD", 1, 1, turtle_move_body},
    {"TURTLE.BACKWARD", 1, 1, turtle_move_body},
    {"TURTLE.LEFT", 1, 1, turtle_turn_body},
    {"TURTLE.RIGHT", 1, 1, turtle_turn_body},
    {"TURTLE.PENUP", 0, 0, turtle_pen_body},
    {"TURTLE.PENDOWN", 0, 0, turtle_pen_body},
    {"TURTLE.SETPOS", 2, 2, turtle_setpos_body},
    {"TURTLE.SETHEADING", 1, 1, turtle_turn_body},
    {"TURTLE.HOME", 0, 0, turtle_home_body},
    {"TURTLE.DRAW", 0, 0, turtle_draw_body},
    {"TURTLE.CLEAR", 0, 0, turtle_clear_body},
    {"TURTLE.SET_COLOR", 3, 3, turtle_set_color_body},
    {"JOY.COUNT", 0, 0, joy_count_body},
    {"JOY.NAME$", 1, 1, joy_name_body},
    {"JOY.BUTTON", 2, 2, joy_button_body},
    {"JOY.AXIS", 2, 2, joy_axis_body},
    {"JOY.HAT", 2, 2, joy_hat_body},
};

}  // namespace

void register_graphics_builtins(VM& vm) {
    media_setup();
    register_game2d_builtins(vm);
    for (const BuiltinRow& row : kGraphicsRows) register_row(vm, row);
    register_audio_builtins(vm);
}

}  // namespace zvb
