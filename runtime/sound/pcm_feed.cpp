// The PCM feed: SOUND.PLAYBUFFER's values taken at the device's rate (pcm_feed.h).
#include "sound/pcm_feed.h"

namespace zvb {

void pcm_feed_put(PcmFeed& f, const std::vector<float>& interleaved) {
    f.values.insert(f.values.end(), interleaved.begin(), interleaved.end());
}

size_t pcm_feed_take(PcmFeed& f, size_t frames, int32_t device_rate) {
    const size_t ch = static_cast<size_t>(f.channels);
    const double step = static_cast<double>(f.rate) / device_rate;
    f.out.resize(frames * ch);
    size_t made = 0;
    while (made < frames) {
        // Reach the frame at or before the position.
        if (!f.started || f.at >= 1.0) {
            if (f.values.size() < ch) break;
            for (size_t c = 0; c < ch; ++c) {
                f.last[c] = f.values.front();
                f.values.pop_front();
            }
            f.at = f.started ? f.at - 1.0 : 0.0;
            f.started = true;
            continue;
        }
        // Between two frames the next one is needed; on a frame, not.
        if (f.at > 0.0 && f.values.size() < ch) break;
        for (size_t c = 0; c < ch; ++c) {
            const float x = f.last[c];
            f.out[made * ch + c] = f.at > 0.0 ? x + static_cast<float>(f.at) * (f.values[c] - x) : x;
        }
        ++made;
        f.at += step;
    }
    return made;
}

int64_t pcm_feed_queued_bytes(const PcmFeed& f) { return static_cast<int64_t>(f.values.size() * sizeof(float)); }

void pcm_feed_restart(PcmFeed& f, int32_t channels, int32_t rate) {
    f.values.clear();
    f.channels = channels;
    f.rate = rate;
    f.at = 0;
    f.started = false;
}

}  // namespace zvb
