// The bodies of the graphics builtins, one group per file, for the one table that
// registers them in their fixed order (graphics_builtins.cpp).
#pragma once

#include "engine/builtin_api.h"

namespace zvb {

// window.cpp
Value screen_body(VM&, Args);
Value screen_size_body(VM&, Args);  // SCREENWIDTH, SCREENHEIGHT
Value screenflip_body(VM&, Args);
Value toggle_fullscreen_body(VM&, Args);
Value delay_body(VM&, Args);
Value ticks_body(VM&, Args);
Value close_body(VM&, Args);

// draw_color.cpp, primitives.cpp
Value drawcolor_body(VM&, Args);
Value pset_body(VM&, Args);
Value line_body(VM&, Args);
Value rect_body(VM&, Args);
Value circle_body(VM&, Args);
Value ellipse_body(VM&, Args);
Value rounded_rect_body(VM&, Args);
Value circle_sector_body(VM&, Args);

// text.cpp
Value setfont_body(VM&, Args);
Value text_body(VM&, Args);
Value textsize_body(VM&, Args);

// input.cpp
Value pollevent_body(VM&, Args);
Value keystate_body(VM&, Args);
Value window_mouse_body(VM&, Args);   // GFX.MOUSEX, GFX.MOUSEY
Value logical_mouse_body(VM&, Args);  // MOUSEX, MOUSEY
Value mouse_button_body(VM&, Args);   // GFX.MOUSEBUTTON, MOUSEB
Value joy_count_body(VM&, Args);
Value joy_name_body(VM&, Args);
Value joy_button_body(VM&, Args);
Value joy_axis_body(VM&, Args);
Value joy_hat_body(VM&, Args);

// images.cpp
Value loadimage_body(VM&, Args);
Value drawimage_body(VM&, Args);
Value freeimage_body(VM&, Args);
Value capture_body(VM&, Args);
Value draw_capture_body(VM&, Args);
Value save_image_body(VM&, Args);
Value save_screenshot_body(VM&, Args);
Value drawimage_region_body(VM&, Args);
Value drawimage_ex_body(VM&, Args);
Value color_to_alpha_body(VM&, Args);

// turtle.cpp
Value turtle_move_body(VM&, Args);    // TURTLE.FORWARD, TURTLE.BACKWARD
Value turtle_turn_body(VM&, Args);    // TURTLE.LEFT, TURTLE.RIGHT, TURTLE.SETHEADING
Value turtle_pen_body(VM&, Args);     // TURTLE.PENUP, TURTLE.PENDOWN
Value turtle_setpos_body(VM&, Args);
Value turtle_home_body(VM&, Args);
Value turtle_draw_body(VM&, Args);
Value turtle_clear_body(VM&, Args);
Value turtle_set_color_body(VM&, Args);

// plotting.cpp
Value plotraw_body(VM&, Args);
Value plot_points_body(VM&, Args);
Value plot_points_tex_body(VM&, Args);
Value hsv_rgb_body(VM&, Args);
Value fade_body(VM&, Args);

// ---- The window's thread rule (graphics_state.h), which the module's table applies to
// every row of the window's families (graphics, game kit, GUI). run_on_window_thread
// runs the body with the window's state; on a thread other than the window's, while one
// is open, it raises code 99 "NAME: the window belongs to another thread" before the
// body runs, so nothing of the window changes. The rows that use nothing of the window
// or of SDL's video run on any thread as they are: the clock, the sleep and a colour
// conversion.
constexpr bool uses_no_window(BuiltinBody body) {
    return body == delay_body || body == ticks_body || body == hsv_rgb_body;
}
Value run_on_window_thread(VM& vm, Args a, BuiltinBody body);
// A plain if: GCC does not take comparisons of function addresses as constants under
// UBSan's null checks, and the optimiser folds this one all the same.
template <BuiltinBody Body>
Value on_window_thread(VM& vm, Args a) {
    if (uses_no_window(Body))
        return Body(vm, a);
    else
        return run_on_window_thread(vm, a, Body);
}

}  // namespace zvb
