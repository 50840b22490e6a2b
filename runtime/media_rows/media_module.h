// What the media module (libzvbmedia.so) hands the runtime: its table of bodies, one
// per row of media_builtins.def in that order, through one exported C function that
// first checks that both were built to the same record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/builtin_api.h"

namespace zvb {

// Raised whenever this record or the list of rows changes its meaning.
constexpr uint32_t kMediaModuleVersion = 1;

struct MediaModuleBody {
    const char* name;  // the row's name, to be checked against the runtime's list
    BuiltinBody body;
};

struct MediaModule {
    const MediaModuleBody* bodies;
    size_t count;
};

// The module's export: given the runtime's version, null when the module was built to
// another one; else the module sets itself up (once) and returns its table, which
// lives as long as the process.
using MediaModuleEntry = const MediaModule* (*)(uint32_t runtime_version);
inline constexpr const char* kMediaModuleEntryName = "zvb_media_module_v1";
inline constexpr const char* kMediaModuleFileName = "libzvbmedia.so";

}  // namespace zvb

extern "C" const zvb::MediaModule* zvb_media_module_v1(uint32_t runtime_version);
