// The media module's one export: its table of bodies, in the order of the runtime's
// list of media builtins (media_rows/media_builtins.def), handed out after the
// module's set-up.
#include "desktop/screenshot.h"
#include "engine/media_services.h"
#include "game2d/game2d_bodies.h"
#include "graphics/graphics_bodies.h"
#include "gui/gui_state.h"
#include "media/media_setup.h"
#include "media_rows/media_module.h"
#include "sound/sound_bodies.h"

namespace zvb {

namespace {

// Every body first names its thread to the runtime, so that the end of any thread that
// reached the media, a host's included, frees what SDL keeps for it (media_thread_ending).
template <BuiltinBody Body>
Value on_named_thread(VM& vm, Args a) {
    media_thread_token();
    return Body(vm, a);
}

#define GUARDED(body) gui_guarded<body>
#define ON_WINDOW_THREAD(body) on_window_thread<body>
#define SOUND_LOCKED(body) sound_locked<body>
#define ZVB_MEDIA_ROW(group, name, min, max, body) {name, on_named_thread<body>},
const MediaModuleBody kBodies[] = {
#include "media_rows/media_builtins.def"
};
#undef ZVB_MEDIA_ROW
#undef SOUND_LOCKED
#undef ON_WINDOW_THREAD
#undef GUARDED

const MediaModule kModule{kBodies, sizeof kBodies / sizeof kBodies[0]};

}  // namespace

}  // namespace zvb

extern "C" __attribute__((visibility("default"))) const zvb::MediaModule* zvb_media_module_v1(
    uint32_t runtime_version) {
    if (runtime_version != zvb::kMediaModuleVersion) return nullptr;
    zvb::media_setup();
    return &zvb::kModule;
}
