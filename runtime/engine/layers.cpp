// The layers handed to the engine at set-up (engine/layers.h).
#include "engine/layers.h"

namespace zvb {

namespace {

// Constant-initialised, so it is valid (all null) before any set-up code runs.
EngineLayers g_layers;

}  // namespace

void engine_set_layers(const EngineLayers& layers) { g_layers = layers; }

const EngineLayers& engine_layers() { return g_layers; }

}  // namespace zvb
