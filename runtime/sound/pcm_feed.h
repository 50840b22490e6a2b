// The values SOUND.PLAYBUFFER queues, on their way to the device: plain state and
// computation, fed by the program and taken by the PCM stream's callback at the
// device's rate (sound_streams.cpp), each under the stream's lock.
//
// The values of one buffer after another are one signal. At another rate than the
// device's it is resampled by libsoxr (band-limited, as sox resamples: what lies above
// the lower rate's half is filtered out rather than folded back or imaged). The
// resampler needs values after the one an output frame lies before, so while the
// program keeps ahead of the device it holds some of them back (50 ms at 8000 Hz, a few
// milliseconds at 44100 Hz and above).
//
// When the values run out before the device's request is met (the device runs dry),
// the rest of them is played at once against a mirror image of the signal's last values
// (an odd reflection: the signal goes on with its own slope, not with a step to
// silence), so that every value is heard and SOUND.QUEUED comes to 0. The resampler has
// then seen values that are not the program's; the next buffer restarts it from the
// program's own values before the gap, on the same grid of output frames, and its first
// frame is the one after the last heard: the signal goes on from where it stopped, with
// no made-up value in it.
//
// A signal that starts from silence with fewer values than the device's request (and
// what the resampler holds back) waits up to 100 ms for more: the program is likely
// still queueing its first buffers.
//
// What the program queued counts until it is heard: SOUND.QUEUED is the values whose
// output frames the device has not yet played, reckoned from the frames handed to it
// and the time since (the device plays a block it takes over the block's length).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

namespace zvb {

struct SoxrDeleter {
    void operator()(soxr* r) const;
};

struct PcmFeed {
    int32_t channels = 1;
    int32_t rate = 44100;                          // of the values
    int32_t device_rate = 0;                       // of the frames taken; 0 before the first take
    std::vector<float> values;                     // interleaved; values[0] is frame `first`
    uint64_t first = 0;                            // frames dropped from the front (all long played)
    uint64_t total = 0;                            // frames queued since the restart
    uint64_t fed = 0;                              // frames the resampler (or the copy) has taken
    uint64_t made = 0;                             // output frames made (handed to the device)
    uint64_t skip = 0;                             // output frames a restarted resampler owes before `made`
    uint64_t tail_at = 0;                          // the next made-up value of a tail (from 1); 0: none
    bool start_waiting = false;                    // a starting signal short of a request waits
    uint64_t start_ns = 0;                         // since then
    std::unique_ptr<soxr, SoxrDeleter> resampler;  // for rate -> device_rate; none at the same rate
    // The device's playing: frames handed before the last take, that take's frames and when.
    uint64_t handed = 0;
    uint64_t last_take = 0;
    uint64_t last_take_ns = 0;
    std::vector<float> out;      // the callback's buffer, kept from call to call
    std::vector<float> scratch;  // made-up values and skipped frames
};

// Queues interleaved frames (a partial last frame is the caller's to refuse).
void pcm_feed_put(PcmFeed& f, const std::vector<float>& interleaved);
// Up to `frames` frames at `device_rate` into f.out (frames x channels floats), taken at
// `now_ns` (any clock counting nanoseconds; the same as SOUND.QUEUED's); fewer once the
// values run out. Returns the frames made.
size_t pcm_feed_take(PcmFeed& f, size_t frames, int32_t device_rate, uint64_t now_ns);
// Bytes (4 per value) of the values not yet heard at `now_ns`.
int64_t pcm_feed_queued_bytes(const PcmFeed& f, uint64_t now_ns);
// Drops every value and starts the signal afresh, with the shape given.
void pcm_feed_restart(PcmFeed& f, int32_t channels, int32_t rate);

}  // namespace zvb
