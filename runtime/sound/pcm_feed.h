// The values SOUND.PLAYBUFFER queues, on their way to the device: plain state and
// computation, fed by the program and taken by the PCM stream's callback at the
// device's rate (sound_streams.cpp), each under the stream's lock.
//
// The values of one buffer after another are one signal: at another rate than the
// device's, a frame between two values is the straight line between them (linear
// interpolation), so an output frame needs no value after the one it lies before.
// When the program's values run out, every value has played (what lies between the
// last value and the next one waits for the next one): SOUND.QUEUED comes to 0 then,
// and a buffer queued after it goes on from where the signal stopped, without a step,
// after the silence the device played while it waited. (A resampler that looks ahead
// could play a buffer's last values only against made-up ones, and the next buffer
// started against those.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace zvb {

struct PcmFeed {
    int32_t channels = 1;
    int32_t rate = 44100;          // of the values
    std::deque<float> values;      // interleaved frames not yet reached
    std::array<float, 2> last{};   // the frame reached last
    double at = 0;                 // the position from `last` (0) toward the next frame (1)
    bool started = false;          // `last` holds a frame: the signal goes on from it
    std::vector<float> out;        // the callback's buffer, kept from call to call
};

// Queues interleaved frames (a partial last frame is the caller's to refuse).
void pcm_feed_put(PcmFeed& f, const std::vector<float>& interleaved);
// Up to `frames` frames at `device_rate` into f.out (frames x channels floats); fewer
// once the values run out. Returns the frames made.
size_t pcm_feed_take(PcmFeed& f, size_t frames, int32_t device_rate);
// Bytes of the values not yet reached (4 per value).
int64_t pcm_feed_queued_bytes(const PcmFeed& f);
// Drops every value and starts the signal afresh, with the shape given.
void pcm_feed_restart(PcmFeed& f, int32_t channels, int32_t rate);

}  // namespace zvb
