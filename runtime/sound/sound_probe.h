// Sound files told from their bytes before any decoder sees them: the container from its
// first bytes, the encoding from the container's own header, and nothing of a format or
// an encoding outside the reference's list reaches a decoder. Plain functions over the
// bytes; no decoder is linked here.
//
// What a decoder then reads is what was checked: WAV, AIFF, AU and VOC files are handed
// on as a header made here from the fields that were read (one format, one block of
// samples sized by the whole frames present) followed by the file's samples, so no other
// chunk or block, and no field the probe did not check, reaches the decoder; Ogg, FLAC
// and MP3 files go on as they are, from their first byte past a leading tag (where other
// bytes come first, an Ogg stream from its first page and an MP3 from its first frame
// that the next confirms), once the headers their decoders read first (Ogg's first page
// with Vorbis's or Opus's identification, FLAC's STREAMINFO) have been checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sound/adpcm.h"

namespace zvb {

// Rates from 1 kHz (below every recording medium; VOC's lowest is 3.9 kHz) to 384 kHz
// (twice the studio rate of 192 kHz). Past the top, each frame the mixer plays at
// 44.1 kHz costs it ever more frames to resample; below the bottom there is no sound.
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;
// The most channels SDL's audio streams convert.
constexpr int kMaxSoundChannels = 8;

// False with SDL's error text for a rate or a channel count outside the limits above;
// both sound families refuse the same shapes of sound with the same words, whatever the
// width of the field a header gives them in.
bool sound_channels_acceptable(int64_t channels);
bool sound_shape_acceptable(int64_t channels, int64_t rate);

enum class SoundContainer { WAV, AIFF, AU, VOC, HEADERLESS_AU, OGG, FLAC, MP3 };

// The encodings the reference lists. PCM covers integers of 8 to 32 bits.
enum class SoundEncoding { PCM, FLOAT, ALAW, ULAW, IMA_ADPCM, MS_ADPCM, VORBIS, OPUS, FLAC, MP3 };

// What an Ogg Opus stream's identification header says.
struct OpusHead {
    int channels = 0;
    uint32_t pre_skip = 0;    // frames at 48 kHz its decoder gives before the sound's first
    uint32_t input_rate = 0;  // the rate its encoder was given (0: not said)
    int16_t gain = 0;         // to apply, in 1/256 dB
    int mapping = 0;          // channel mapping family (1: channels in Vorbis's order)
    int streams = 1, coupled = 0;
    uint8_t map[kMaxSoundChannels] = {0, 1};  // each channel's decoded stream channel, 255 silent
};
// Most frames one Opus packet holds, at 48 kHz (120 ms).
constexpr int64_t kOpusMostPacketFrames = 5760;
// The frames per second of an Ogg Opus stream's granule positions and pre-skip.
constexpr int kOpusGranuleRate = 48000;

// The frames at 48 kHz of an Opus packet, read from its table of contents (at most
// kOpusMostPacketFrames; 0 for an empty packet).
int64_t opus_packet_frames(std::string_view packet);

// Reads an Ogg Opus identification header as its decoder takes it (versions 0 and 1, 1 to
// 8 channels, a mapping whose streams and channels agree); false with SDL's error text.
bool read_opus_head(std::string_view packet, OpusHead& out);

// The rate an Opus stream is decoded at: its encoder's input rate rounded up to one of
// Opus's own (8, 12, 16, 24 or 48 kHz), or 48 kHz where the header gives none or one
// above it.
int opus_decode_rate(uint32_t input_rate);

struct SoundProbe {
    SoundContainer container = SoundContainer::WAV;
    SoundEncoding encoding = SoundEncoding::PCM;
    // What the decoder reads: `head` (made here; may be empty), then `body`, a view of
    // the file's bytes, then `tail` (made here; may be empty).
    std::string head;
    std::string_view body;
    std::string tail;
    // ADPCM (WAV only), decoded by our own reader from `body`, the data chunk: its
    // format and rate.
    AdpcmFormat adpcm;
    int rate = 0;
    // ADPCM: the frames the fact chunk counts (-1: none), the sound's own length, where
    // the last block's frames past it are the encoder's padding.
    int64_t stated_frames = -1;
};

// Where a sound file begins: past a leading ID3v2 or APE tag and the zero bytes padding
// it (as SDL3_mixer skipped them before any format), else 0.
size_t sound_data_start(std::string_view bytes);

// The size in bytes of the MPEG audio frame of layer III whose header begins `b` (the
// sync, a version that is not reserved, a bit rate that is not the forbidden one, a
// known sample rate): 0 for a frame of free format, whose size no header gives; -1
// where `b` begins with no such header.
int64_t mp3_frame_bytes(std::string_view b);

// The first MPEG layer III frame at or past `from` and before `to` that the frame after
// it confirms: both of the version, layer and rate of the frame at `like`, or, where
// `like` is npos, of the first, and the second where the first's size says (or the
// first ending the bytes). npos where there is none.
size_t mp3_confirmed_frame(std::string_view b, size_t from, size_t to, size_t like = std::string_view::npos);

// Tells the sound file in `bytes` (which must outlive the probe). `path` is consulted
// only for the ".au" of a headerless file. False with SDL's error text for bytes of no
// listed format or an encoding not listed for their container.
bool probe_sound_file(std::string_view bytes, const std::string& path, SoundProbe& out);

// The same, for WAV files only (the synthesizer's SFX.LOAD).
bool probe_wav_file(std::string_view bytes, SoundProbe& out);

// What an Ogg Vorbis or Ogg Opus file states of its length: the frames its links play in
// turn, at its first link's rate (for Opus, the rate it decodes at), up to the first link
// of a shape outside the limits, each link from its first frame to its last page's
// granule position (for Opus, less its pre-skip); 0 where no page states one. Each link is
// the first stream of the file's codec in its group of first pages (for Opus, the
// group's first stream, as its reader takes it). Read from the file's pages as libogg
// finds them (whole, with their checksum right), in one pass over its bytes, holding no
// more than a page and the link being read. A file may state wrongly (a link cut short or
// damaged plays less; a forged granule position claims more). A file whose damaged pages
// would have libogg checksum more than a few times its size states nothing (0).
// `checked`, where given, receives the bytes checksummed.
int64_t ogg_stated_frames(std::string_view bytes, uint64_t* checked = nullptr);

// Where each link of a chained Ogg file begins (0 first): the first page of each group of
// first pages that follows pages of another link, unless it is of a stream the link has
// (a file glued to itself is one link). Read from the pages as libogg finds them, within
// the bound of ogg_stated_frames; a file past the bound is one link.
std::vector<size_t> ogg_link_starts(std::string_view bytes);

// The file's pages as libogg finds them, within the bound of ogg_stated_frames and an
// allowance of a few damaged headers besides (kOggSearchAllowance), as runs
// of pages that follow one another: the bytes between and after them (junk, damaged
// pages) left out, and past the bound, everything after the last page found. A decoder
// given only these never looks for a page in bytes that hold none.
std::vector<std::string_view> ogg_page_runs(std::string_view bytes);

}  // namespace zvb
