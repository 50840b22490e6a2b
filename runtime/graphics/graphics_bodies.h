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

}  // namespace zvb
