// Linked into the tests and benchmarks that link the media module's objects: the
// runtime takes the module's table from them instead of loading libzvbmedia.so.
#include "engine/media_module.h"

namespace {

const bool g_linked = (zvb::use_linked_media_module(&zvb_media_module_v1), true);

}  // namespace
