// The PCM feed with exact numbers, without a device: SOUND.PLAYBUFFER's values as the
// device takes them, in pieces of every size, and what SOUND.QUEUED counts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sound/pcm_feed.h"

namespace zvb {
namespace {

constexpr int32_t kDevice = 44100;

// A tone of 0.062 radians a value (217 Hz at 22050 Hz), the right channel a radian ahead.
std::vector<float> tone(int frames, int channels) {
    std::vector<float> s;
    for (int i = 0; i < frames * channels; ++i)
        s.push_back(0.5f * std::sin(0.062f * static_cast<float>(i / channels) + static_cast<float>(i % channels)));
    return s;
}

// Everything the feed makes of the signal queued whole, in the largest blocks a device takes.
std::vector<float> whole(const std::vector<float>& signal, int32_t channels, int32_t rate) {
    PcmFeed f;
    pcm_feed_restart(f, channels, rate);
    pcm_feed_put(f, signal);
    std::vector<float> out;
    for (size_t n; (n = pcm_feed_take(f, 8192, kDevice, 0)) > 0;)
        out.insert(out.end(), f.out.begin(), f.out.begin() + static_cast<ptrdiff_t>(n * static_cast<size_t>(channels)));
    return out;
}

// The device gets one signal whatever the pieces: values queued in buffers of 1 to 300
// frames and taken in blocks of 1 to 1,500 (the device's), many of them finding the
// values run out, put together give frame for frame what the whole taken at once gives:
// each buffer queued after the device ran dry goes on from where the signal stopped,
// with no made-up value in it, and the frames played against the made-up ones before the
// gap stray from the signal by no more than a hundredth of its step between frames. Every value plays
// (the frames reach the last value's place) and at the end nothing is left queued. At
// the device's rate every value plays as it is.
TEST(PcmFeed, PiecesPlayAsTheWholeSignal) {
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    for (const int32_t rate : {8000, 11025, 22050, 44100, 48000, 96000, 192000})
        for (const int32_t channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
            const int frames = rate / 4;
            const std::vector<float> signal = tone(frames, channels);
            const std::vector<float> expected = whole(signal, channels, rate);
            const size_t last = static_cast<size_t>(frames - 1) * kDevice / static_cast<size_t>(rate);
            ASSERT_EQ(expected.size(), (last + 1) * static_cast<size_t>(channels));
            if (rate == kDevice) EXPECT_EQ(expected, signal);

            PcmFeed f;
            pcm_feed_restart(f, channels, rate);
            std::vector<float> got;
            size_t put = 0;
            int dry = 0, idle = 0;
            uint64_t now = 0;
            while (got.size() < expected.size()) {
                if (put < signal.size() && next(3) == 0) {
                    const size_t n = std::min<size_t>((1 + next(300)) * static_cast<size_t>(channels), signal.size() - put);
                    pcm_feed_put(f, std::vector<float>(signal.begin() + static_cast<ptrdiff_t>(put),
                                                       signal.begin() + static_cast<ptrdiff_t>(put + n)));
                    put += n;
                }
                const size_t ask = 1 + next(1500);
                now += 10'000'000;  // the device asks every 10 ms
                const size_t made = pcm_feed_take(f, ask, kDevice, now);
                dry += made < ask;
                got.insert(got.end(), f.out.begin(), f.out.begin() + static_cast<ptrdiff_t>(made * static_cast<size_t>(channels)));
                ASSERT_LE(got.size(), expected.size());
                // A signal starting again after the values ran out may wait 100 ms for more.
                idle = made == 0 && put == signal.size() ? idle + 1 : 0;
                ASSERT_LE(idle, 11) << "the last values never played";
            }
            EXPECT_GT(dry, 10);
            float worst = 0;
            for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - expected[i]));
            // A hundredth of the tone's largest step between two frames.
            const float step = 0.5f * 0.062f * std::max(1.0f, static_cast<float>(rate) / kDevice);
            EXPECT_LE(worst, rate == kDevice ? 0.0f : step / 100);
            EXPECT_EQ(pcm_feed_take(f, 1000, kDevice, now), 0u);
            EXPECT_EQ(pcm_feed_queued_bytes(f, now + 1'000'000'000), 0);
        }
}

// SOUND.QUEUED counts a value until the frame at or before its place has been played: a
// block the device takes plays over its own length from when it was taken, and a take
// means the blocks before it have played. A signal that starts with less than the
// device's request (and what the resampler holds back) waits up to 100 ms for more.
TEST(PcmFeed, QueuedCountsValuesUntilTheyAreHeard) {
    const auto ns = [](uint64_t frames) { return frames * 1'000'000'000 / kDevice; };
    PcmFeed f;
    pcm_feed_restart(f, 1, 22050);  // two frames a value
    const std::vector<float> values = tone(2000, 1);
    pcm_feed_put(f, std::vector<float>(values.begin(), values.begin() + 100));
    EXPECT_EQ(pcm_feed_take(f, 1024, kDevice, 0), 0u);
    EXPECT_EQ(pcm_feed_take(f, 1024, kDevice, 99'000'000), 0u);
    pcm_feed_put(f, std::vector<float>(values.begin() + 100, values.end()));
    const uint64_t taken = 200'000'000;
    ASSERT_EQ(pcm_feed_take(f, 1024, kDevice, taken), 1024u);
    const struct {
        uint64_t at_ns;
        int64_t bytes;
    } readings[] = {
        {0, 2000 * 4},                              // before the take: the clock only goes on
        {taken, 2000 * 4},                          // taken, nothing heard yet
        {taken + ns(512), (2000 - 256) * 4},
        {taken + ns(1024), (2000 - 512) * 4},       // the block is heard
        {taken + ns(10 * 1024), (2000 - 512) * 4},  // and no more: the rest is not taken
    };
    for (const auto& r : readings) EXPECT_EQ(pcm_feed_queued_bytes(f, r.at_ns), r.bytes) << r.at_ns;
    // The device runs dry: the rest, to the last value's frame (3998), is made at once.
    const uint64_t later = taken + ns(2048);
    ASSERT_EQ(pcm_feed_take(f, 4096, kDevice, later), 3999u - 1024u);
    EXPECT_EQ(pcm_feed_queued_bytes(f, later), (2000 - 512) * 4);
    EXPECT_EQ(pcm_feed_queued_bytes(f, later + ns(1024)), (2000 - 1024) * 4);
    EXPECT_EQ(pcm_feed_queued_bytes(f, later + ns(2976)), 0);
}

// The docs' rule for streaming holds for every buffer size, rate, channel count and
// device block: a program that comes back at random intervals of up to 100 ms and then
// queues buffers while SOUND.QUEUED() reads less than half a second's bytes never leaves
// the device a request short before its last buffer. (The rule it replaced, one buffer's
// bytes, left requests short in 40 of these combinations, up to 173 times in two seconds.)
TEST(PcmFeed, TheDocsRuleNeverRunsTheDeviceDry) {
    uint32_t seed = 99;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    constexpr uint64_t kMs = 1'000'000;
    for (const int32_t rate : {8000, 11025, 22050, 44100, 48000, 96000, 192000})
        for (const int32_t channels : {1, 2})
            for (const int values : {256, 512, 1024, 8192})
                for (const int block : {256, 1024, 4096}) {
                    SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels, " +
                                 std::to_string(values) + " values, blocks of " + std::to_string(block));
                    PcmFeed f;
                    pcm_feed_restart(f, channels, rate);
                    const int64_t lead = int64_t{rate} * channels * 2;
                    const int64_t signal = 2 * int64_t{rate} * channels;  // two seconds
                    const uint64_t block_ns = uint64_t(block) * 1'000'000'000 / kDevice;
                    int64_t sent = 0;
                    int short_takes = 0;
                    uint64_t program = 0, device = 0;
                    while (sent < signal || device < program) {
                        if (program <= device) {
                            while (sent < signal && pcm_feed_queued_bytes(f, program) < lead) {
                                pcm_feed_put(f, std::vector<float>(static_cast<size_t>(values), 0.25f));
                                sent += values;
                            }
                            program += (1 + next(100)) * kMs;
                        } else {
                            const size_t made = pcm_feed_take(f, static_cast<size_t>(block), kDevice, device);
                            short_takes += made < static_cast<size_t>(block) && sent < signal;
                            device += block_ns;
                        }
                    }
                    EXPECT_EQ(short_takes, 0);
                }
}

}  // namespace
}  // namespace zvb
