// The PCM feed: SOUND.PLAYBUFFER's values taken at the device's rate (pcm_feed.h).
#include "sound/pcm_feed.h"

#include <soxr.h>

#include <algorithm>
#include <numeric>

namespace zvb {

namespace {

// How far before an output frame's place the resampler's filter reaches, in values, with
// room to spare (its high quality at 8000 Hz reaches about 400): a restarted resampler
// begins this far back, so that its frames from the gap on are the ones an unbroken run
// makes.
constexpr uint64_t kFilterReach = 4096;
// Made-up values a tail may take at most: the resampler wants a few hundred past the
// last value (about 450 at 8000 Hz).
constexpr uint64_t kTailValues = 2 * kFilterReach;
// What a signal starting from silence wants queued beyond the device's request before it
// starts: more than the resampler holds back (50 ms at 8000 Hz, less at higher rates).
constexpr uint64_t kStartSpareMs = 60;
// How long such a signal waits for the rest at most: a program queueing its first short
// buffers one after another takes a few milliseconds, on a loaded machine up to a tenth of
// a second.
constexpr uint64_t kStartWaitNs = 100'000'000;
// Frames handled at a time through the scratch buffer (made-up values, skipped frames).
constexpr size_t kScratchFrames = 256;
// Played frames are dropped from the front of the values once this many more than the
// restart needs have gathered there (so the front is moved rarely).
constexpr uint64_t kDropEvery = 16384;

// libsoxr's high quality, as sox's rate effect does by default (linear phase, 95% of the
// band kept, images and folds some 120 dB down), on small transforms: they hold back fewer
// values (13 ms at 22050 Hz, where the default sizes hold 36 ms) at the same quality. One
// thread: the callback is the device's.
soxr* new_resampler(int32_t rate, int32_t device_rate, int32_t channels) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    runtime.log2_min_dft_size = 4;
    runtime.log2_large_dft_size = 8;
    soxr_error_t error = nullptr;
    soxr* r = soxr_create(rate, device_rate, static_cast<unsigned>(channels), &error, &io, &quality, &runtime);
    return error ? nullptr : r;
}

// The frames of the values a restarted resampler begins at fall on the output's grid
// when the values' index is a multiple of this: rate / gcd(rate, device rate).
uint64_t grid_step(const PcmFeed& f) {
    return static_cast<uint64_t>(f.rate / std::gcd(f.rate, f.device_rate));
}

// Frames kept before the next frame's place: for a restart and for a tail's reflection.
uint64_t kept_frames(const PcmFeed& f) { return kTailValues + kScratchFrames + kFilterReach + grid_step(f); }

// The place of the next output frame among the values (the value at or before it).
uint64_t next_place(const PcmFeed& f) {
    return f.made * static_cast<uint64_t>(f.rate) / static_cast<uint64_t>(f.device_rate);
}

// Input for a call that only takes frames: soxr reads a null input as the signal's end.
const float kNoValues[2] = {};

const float* frame_at(const PcmFeed& f, uint64_t frame) {
    const size_t at = static_cast<size_t>(frame - f.first) * static_cast<size_t>(f.channels);
    return at < f.values.size() ? f.values.data() + at : kNoValues;
}

// Feeds the resampler from `in` (`count` frames) no more than it needs and routes its
// frames: first those a restart owes (dropped), then up to `frames` into `out`. Returns
// the frames put into `out`, fewer when the resampler needs values after `in`'s; adds
// the frames it took to `taken`. (Its own reckoning of the values it needs for a count
// of frames can come out short, taking none and making none, so it is given them a
// piece at a time instead.)
size_t pump(PcmFeed& f, const float* in, size_t count, uint64_t& taken, float* out, size_t frames) {
    const size_t ch = static_cast<size_t>(f.channels);
    f.scratch.resize(kScratchFrames * ch);
    size_t made = 0, used = 0;
    while (made < frames) {
        const bool owed = f.skip > 0;
        const size_t want = owed ? static_cast<size_t>(std::min<uint64_t>(f.skip, kScratchFrames)) : frames - made;
        const size_t piece = std::min(count - used, kScratchFrames);
        size_t given = 0;
        soxr_process(f.resampler.get(), piece ? in + used * ch : kNoValues, piece, nullptr,
                     owed ? f.scratch.data() : out + made * ch, want, &given);
        used += piece;
        if (owed) f.skip -= given;
        else made += given;
        if (piece == 0 && given == 0) break;
    }
    taken += used;
    return made;
}

// The value at `frame` of the signal's odd reflection about its last frame: past the
// last frame L, L + j is 2 x[L] - x[L - j] (the signal before its first frame being
// silence).
float reflected(const PcmFeed& f, uint64_t j, size_t c) {
    const uint64_t last = f.total - 1;
    const float end = frame_at(f, last)[c];
    const float mirrored = j <= last && last - j >= f.first ? frame_at(f, last - j)[c] : 0.0f;
    return 2 * end - mirrored;
}

// The device runs dry with every value fed: makes the frames up to the last value's
// place (the frame at or before it) from the resampler fed with the reflection, at most
// `frames`, going on with the reflection where the last take left it. Returns the frames
// made.
size_t play_tail(PcmFeed& f, float* out, size_t frames, uint64_t made_before) {
    const size_t ch = static_cast<size_t>(f.channels);
    const uint64_t last_frame = (f.total - 1) * static_cast<uint64_t>(f.device_rate) / static_cast<uint64_t>(f.rate);
    if (f.tail_at == 0) f.tail_at = 1;
    if (made_before > last_frame) return 0;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(frames, last_frame + 1 - made_before));
    float made_up[kScratchFrames * 2];
    size_t made = 0;
    while (made < wanted && f.tail_at <= kTailValues) {
        for (size_t i = 0; i < kScratchFrames; ++i)
            for (size_t c = 0; c < ch; ++c) made_up[i * ch + c] = reflected(f, f.tail_at + i, c);
        made += pump(f, made_up, kScratchFrames, f.tail_at, out + made * ch, wanted - made);
    }
    return made;
}

// Starts the resampler again for the values queued after a tail: from a frame on the
// output's grid far enough before the next frame's place, owing the frames up to it.
void restart_resampler(PcmFeed& f) {
    soxr_clear(f.resampler.get());
    const uint64_t step = grid_step(f);
    const uint64_t place = next_place(f);
    const uint64_t from = place > kFilterReach ? (place - kFilterReach) / step * step : 0;
    f.skip = f.made - from / step * static_cast<uint64_t>(f.device_rate / std::gcd(f.rate, f.device_rate));
    f.fed = from;
    f.tail_at = 0;
}

// Drops the values long played: those before the place of the next frame, less what a
// restart needs (the resampler holds no more than a few thousand values ahead of it).
void drop_played(PcmFeed& f) {
    const uint64_t keep = f.resampler ? kept_frames(f) : 0;
    const uint64_t until = std::min(next_place(f), f.fed);
    if (until < f.first + keep + kDropEvery) return;
    const uint64_t drop = until - keep - f.first;
    f.values.erase(f.values.begin(), f.values.begin() + static_cast<ptrdiff_t>(drop * static_cast<uint64_t>(f.channels)));
    f.first += drop;
}

}  // namespace

void SoxrDeleter::operator()(soxr* r) const { soxr_delete(r); }

void pcm_feed_put(PcmFeed& f, const std::vector<float>& interleaved) {
    f.values.insert(f.values.end(), interleaved.begin(), interleaved.end());
    f.total += interleaved.size() / static_cast<size_t>(f.channels);
}

size_t pcm_feed_take(PcmFeed& f, size_t frames, int32_t device_rate, uint64_t now_ns) {
    const size_t ch = static_cast<size_t>(f.channels);
    if (device_rate != f.device_rate) {
        // The device's rate is the stream's for its life: set at the first take.
        f.device_rate = device_rate;
        f.resampler.reset();
        if (device_rate != f.rate) f.resampler.reset(new_resampler(f.rate, device_rate, f.channels));
    }
    f.out.resize(frames * ch);
    size_t made = 0;
    // A signal starting from silence whose values cannot meet the request is given a
    // moment for more: a program queueing its first short buffers one after another is
    // still at it, and the first alone would play and then gap.
    const uint64_t place = next_place(f);
    const uint64_t waiting = f.total > place ? f.total - place : 0;
    const uint64_t wanted = frames * static_cast<uint64_t>(f.rate) / static_cast<uint64_t>(device_rate) +
                            (f.resampler ? static_cast<uint64_t>(f.rate) * kStartSpareMs / 1000 : 0);
    if (f.last_take == 0 && waiting > 0 && waiting < wanted && !f.start_waiting) {
        f.start_waiting = true;
        f.start_ns = now_ns;
    }
    const bool waits = f.start_waiting && waiting < wanted && now_ns - f.start_ns < kStartWaitNs;
    if (waits) {
        // the device plays silence meanwhile
    } else if (!f.resampler) {
        if (f.rate == device_rate) {
            made = static_cast<size_t>(std::min<uint64_t>(frames, f.total - f.fed));
            std::copy_n(frame_at(f, f.fed), made * ch, f.out.begin());
            f.fed += made;
        }
    } else {
        if (f.tail_at > 0 && f.total > f.fed) restart_resampler(f);
        if (f.tail_at == 0)
            made = pump(f, frame_at(f, f.fed), static_cast<size_t>(f.total - f.fed), f.fed, f.out.data(), frames);
        if (made < frames && f.total > 0) made += play_tail(f, f.out.data() + made * ch, frames - made, f.made + made);
    }
    if (made > 0) f.start_waiting = false;
    f.made += made;
    f.handed += f.last_take;
    f.last_take = made;
    f.last_take_ns = now_ns;
    drop_played(f);
    return made;
}

int64_t pcm_feed_queued_bytes(const PcmFeed& f, uint64_t now_ns) {
    uint64_t heard_values = 0;
    if (f.device_rate > 0) {
        const uint64_t since = now_ns > f.last_take_ns ? now_ns - f.last_take_ns : 0;
        const uint64_t playing = static_cast<uint64_t>(static_cast<double>(since) * f.device_rate / 1e9);
        const uint64_t heard = f.handed + std::min(f.last_take, playing);
        // A value is heard with the frame at or before its place.
        heard_values = (heard * static_cast<uint64_t>(f.rate) + static_cast<uint64_t>(f.device_rate) - 1) /
                       static_cast<uint64_t>(f.device_rate);
    }
    const uint64_t waiting = f.total - std::min(f.total, heard_values);
    return static_cast<int64_t>(waiting * static_cast<uint64_t>(f.channels) * sizeof(float));
}

void pcm_feed_restart(PcmFeed& f, int32_t channels, int32_t rate) {
    f.values.clear();
    f.channels = channels;
    f.rate = rate;
    f.device_rate = 0;
    f.resampler.reset();
    f.first = f.total = f.fed = f.made = f.skip = f.tail_at = 0;
    f.start_waiting = false;
    f.start_ns = 0;
    f.handed = f.last_take = f.last_take_ns = 0;
}

}  // namespace zvb
