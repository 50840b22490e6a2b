// Fuzz target of the synthesizer's reading of WAV files (SFX.LOAD's: the sound files'
// probe and decoder, the limits and the conversion to float stereo). Whatever the bytes,
// it answers with whole stereo frames or a refusal that says why. The sample player's
// reading has a target of its own (fuzz_sound).
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "sound/wav_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<float> samples;
    SDL_ClearError();
    if (!zvb::read_wav_samples(bytes, samples) && *SDL_GetError() == '\0') std::abort();
    if (samples.size() % 2 != 0) std::abort();  // whole stereo frames
    return 0;
}
