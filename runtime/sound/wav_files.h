// WAV files as the synthesizer (SFX.LOAD) takes them: told from their bytes and decoded
// as the sample player decodes WAV files (sound_probe.h, sound_decoder.h), then
// converted to float stereo at the synthesizer's rate. Both sound families so read the
// same samples of a WAV file, refuse the same files with the same words, and size what
// they read by the samples present, whatever the header declares.
//
// A plain function over the file's bytes, on SDL's audio conversion without a device.
#pragma once

#include <string_view>
#include <vector>

namespace zvb {

// The synthesizer's reading: the samples as interleaved float stereo at 44100 Hz. False
// with SDL's error text when the file is no WAV file, lasts more than five minutes (its
// length is known before any sample is decoded), breaks the limits, holds no samples or
// the conversion fails. The samples are converted as they are decoded, so the reading
// takes the result and a small buffer beyond the file's bytes.
bool read_wav_samples(std::string_view bytes, std::vector<float>& out);

}  // namespace zvb
