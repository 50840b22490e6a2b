// The synthesizer through its real audio callback on SDL's disk driver: A4 on a SINE
// channel, the device's output saved as a WAV in the device's own format, read back
// with SDL_LoadWAV and measured.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "unit/sound/sound_support.h"

namespace zvb::test {
namespace {

TEST_F(SoundMachine, ASineOnTheDiskDriverIsA440HzTone) {
    const std::string raw_path = temp_path("disk.raw");
    const std::string wav_path = temp_path("disk.wav");
    std::remove(raw_path.c_str());
    SDL_Quit();  // audio comes up again on the disk driver
    // Over the environment's dummy driver.
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, raw_path.c_str(), SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DISK_TIMESCALE, "0.25", SDL_HINT_OVERRIDE);
    c("SOUND.INIT");
    c("SOUND.VOICE", {I(0), S("SINE"), F(0.001), F(0.1), F(1.0), F(0.1)});
    c("SOUND.PLAY", {I(0), S("A4")});
    SDL_AudioSpec spec{};
    int frames = 0;
    ASSERT_TRUE(SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(synth_engine().synth_stream), &spec, &frames));
    const int frame_bytes = SDL_AUDIO_FRAMESIZE(spec);
    const std::uintmax_t want = static_cast<std::uintmax_t>(spec.freq) * frame_bytes;  // one second
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (std::filesystem::file_size(raw_path, ec) < want + 4096 * 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c("SOUND.SHUTDOWN");
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);

    std::ifstream in(raw_path, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    raw.resize(raw.size() - raw.size() % frame_bytes);
    ASSERT_GE(raw.size(), want) << "the device did not play a second";
    write_file(wav_path, wav_bytes(SDL_AUDIO_ISFLOAT(spec.format) ? 3 : 1, spec.channels, spec.freq,
                                   SDL_AUDIO_BITSIZE(spec.format), raw));
    SDL_AudioSpec got{};
    Uint8* data = nullptr;
    Uint32 len = 0;
    ASSERT_TRUE(SDL_LoadWAV(wav_path.c_str(), &got, &data, &len)) << SDL_GetError();
    EXPECT_EQ(len, raw.size());
    const SDL_AudioSpec mono{SDL_AUDIO_F32, 1, got.freq};
    Uint8* converted = nullptr;
    int converted_len = 0;
    ASSERT_TRUE(SDL_ConvertAudioSamples(&got, data, static_cast<int>(len), &mono, &converted, &converted_len));
    SDL_free(data);
    const float* x = reinterpret_cast<const float*>(converted);
    const size_t n = static_cast<size_t>(converted_len) / 4;

    float peak = 0;
    size_t first = n;
    for (size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(x[i])) << i;
        peak = std::max(peak, std::fabs(x[i]));
        if (first == n && std::fabs(x[i]) > 0.01f) first = i;
    }
    EXPECT_GT(peak, 0.5f);
    // Rising zero crossings over one second from the note's start.
    const size_t span = static_cast<size_t>(got.freq);
    ASSERT_LE(first + span, n);
    int crossings = 0;
    for (size_t i = first + 1; i < first + span; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 440, 4.4);
    SDL_free(converted);
    std::remove(raw_path.c_str());
    std::remove(wav_path.c_str());
}

}  // namespace
}  // namespace zvb::test
