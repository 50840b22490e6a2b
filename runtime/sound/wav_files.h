// WAV files as both sound families take them. The synthesizer (SFX.LOAD) reads a WAV
// with SDL's reader and converts it to float stereo at its rate. The sample player
// (AUDIO.LOADWAV, AUDIO.LOADMUS) hands files to SDL3_mixer, whose own WAV decoder
// trusts header fields that SDL's reader refuses (0 channels divides by zero in it);
// so a WAV reaches the mixer only once the synthesizer's reading would take it, and
// both families refuse the same WAV files, with SDL's error text. Other files (AIFF,
// VOC, OGG...) are no WAV and go to the mixer unchecked.
//
// Plain functions over the file's bytes, on SDL's audio conversion without a device.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace zvb {

// The synthesizer's reading: the samples as interleaved float stereo at 44100 Hz.
// False with SDL's error text when SDL's reader or the conversion refuses the file.
bool read_wav_samples(std::string_view bytes, std::vector<float>& out);

// The sample player's check: false with SDL's error text for a WAV that
// read_wav_samples refuses; true for any other file. The WAV is looked for where the
// mixer looks: after a leading ID3v2 or APE tag, which it skips.
bool wav_acceptable(std::string_view bytes);

// Where the mixer's decoders see a file begin: past a leading ID3v2 or APE tag and the
// zero bytes padding it, else 0.
size_t mixer_audio_start(std::string_view bytes);

}  // namespace zvb
