// Fuzz target for the pattern notation: the text as one pattern and as a pattern
// program, then one block rendered from what it loaded, so note texts are resolved
// and the sequencer fires the events.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sound/synth_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool table_built = (zvb::build_note_table(), true);
    (void)table_built;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zvb::SynthEngine e;
    zvb::synth_engine_size_lines(e);
    zvb::parse_pattern(text, e.tracks[0].events, 0.0, 1.0);
    zvb::parse_pattern_program(e, text, 1, size % 2 == 0);
    e.bpm = 2000;  // a block covers several cycles, so most events fall due
    std::vector<float> block(2 * 256);
    zvb::synth_render(e, block.data(), 256);
    return 0;
}
