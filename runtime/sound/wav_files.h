// WAV files as the synthesizer (SFX.LOAD) takes them: read with SDL's reader and
// converted to float stereo at its rate. The rates and channel counts it takes are the
// sample player's (sound_files.h), which decodes WAV files with libsndfile; both
// refuse the same shapes of sound with the same words.
//
// A plain function over the file's bytes, on SDL's audio conversion without a device.
#pragma once

#include <string_view>
#include <vector>

namespace zvb {

// The synthesizer's reading: the samples as interleaved float stereo at 44100 Hz.
// False with SDL's error text when SDL's reader, the limits or the conversion refuse
// the file.
bool read_wav_samples(std::string_view bytes, std::vector<float>& out);

}  // namespace zvb
