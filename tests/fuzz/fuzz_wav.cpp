// Fuzz target of the synthesizer's reading of WAV files (SDL's reader, the limits and
// the conversion to float stereo, as SFX.LOAD reads). Whatever the bytes, it answers
// with whole stereo frames or a refusal. The sample player's reading has a target of
// its own (fuzz_sound).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "sound/wav_files.h"

namespace {

// SDL's reader allocates the length a data chunk declares before it reads what is
// there. A file that declares gigabytes it does not hold costs address space only, but
// under the sanitizers such a block costs seconds: inputs that declare more than this
// beyond their own size are skipped, so the time goes to the headers.
constexpr size_t kDeclaredSlack = size_t{1} << 20;

bool declares_far_more_than_it_holds(std::string_view b) {
    for (size_t at = b.find("data"); at != std::string_view::npos && at + 8 <= b.size(); at = b.find("data", at + 1)) {
        uint32_t length = 0;
        for (size_t i = 0; i < 4; ++i) length |= uint32_t{static_cast<unsigned char>(b[at + 4 + i])} << (8 * i);
        if (length > b.size() + kDeclaredSlack) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (declares_far_more_than_it_holds(bytes)) return 0;
    std::vector<float> samples;
    zvb::read_wav_samples(bytes, samples);
    if (samples.size() % 2 != 0) std::abort();  // whole stereo frames
    return 0;
}
