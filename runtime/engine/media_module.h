// The media builtins and the module that holds their bodies (libzvbmedia.so: graphics,
// GUI, game kit, sound, the desktop's captures). The runtime knows the builtins by
// their rows (media_rows/media_builtins.def) and never the module's headers: a machine
// registers every media builtin by name with its counts, and the first call of any of
// them loads the module, found beside the runtime's own file.
//
// Until the module is loaded, a media builtin's body is media_first_call. The first
// call loads the module once for the process (under a lock; later callers wait for
// it), rebinds every builtin of the calling machine whose body is still that stub to
// the module's body, and runs the body. A machine registered after the load gets the
// module's bodies directly. When the module or a library it needs cannot be loaded,
// the call raises code 99 "NAME: " and the loader's text; the stub stays, so a later
// call tries again.
#pragma once

#include <cstdint>
#include <string>

#include "engine/builtin_api.h"
#include "media_rows/media_module.h"

namespace zvb {

// The registration groups of media_builtins.def.
enum class MediaGroup : uint8_t { GRAPHICS, GUI, SOUND, DESKTOP };

// Registers the group's builtins on the machine in the list's order, with their counts.
void register_media_builtins(VM& vm, MediaGroup group);
// How many builtins the list holds, all groups together.
size_t media_builtin_count();

// The body of a media builtin until the module is loaded (see above).
Value media_first_call(VM& vm, Args a);

// Loads the module now, if it is not loaded yet: "" when it is, else why it cannot be.
std::string load_media_module();

// For a program that links the module's objects itself (the media tests and
// benchmarks): its entry is used in place of the file beside the runtime. Set before
// the first load.
void use_linked_media_module(MediaModuleEntry entry);

}  // namespace zvb
