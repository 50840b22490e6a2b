// The media's one set-up (see media_setup.h).
#include "media/media_setup.h"

#include "desktop/desktop_clipboard.h"
#include "game2d/game2d.h"
#include "game2d/sprites.h"
#include "graphics/media_parts.h"
#include "graphics/shape_pixels.h"
#include "graphics/window_clients.h"
#include "gui/gui.h"
#include "sound/sound.h"
#include "sound/synth_engine.h"

namespace zvb {

namespace {

// The window's clients in the order of the media teardown: images, the game kit (its
// sprites, tilemaps, Tiled maps, camera, particles), the font, the sample player, the
// GUI, the points texture, the shapes' pixels, the input; then, with the video, the synthesizer's streams
// and the joysticks.
void add_window_clients() {
    window_add_client(image_table_window_client());
    window_add_client(game2d_window_client());
    window_add_client(font_window_client());
    window_add_client(sound_window_client());
    window_add_client(gui_window_client());
    window_add_client(points_window_client());
    window_add_client(shape_pixels_window_client());
    window_add_client(input_window_client());
}

}  // namespace

void media_setup() {
    static const bool done = [] {
        add_window_clients();
        install_window_services();
        install_sound_services();
        set_desktop_clipboard(&desktop_clipboard());
        build_note_table();
        gui_set_sprite_texture_source(sprite_texture);
        return true;
    }();
    (void)done;
}

}  // namespace zvb
