// A machine with the sound builtins (and the AUDIO. family, which registers with the
// graphics builtins), an engine back in its first state for each test, and WAV files
// written by the tests.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/media_module.h"
#include "engine/vm.h"
#include "graphics/graphics_state.h"
#include "sound/sound.h"
#include "sound/sound_layer.h"
#include "unit/console/console_test_support.h"
#include "unit/engine/test_values.h"

namespace zvb::test {

// A RIFF WAVE file: format tag 1 (integers) or 3 (floats), then the raw frames.
inline std::string wav_bytes(uint16_t tag, int channels, int rate, int bits, const std::string& raw) {
    std::string f = "RIFF";
    auto u32 = [&f](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&f](uint16_t v) {
        f.push_back(static_cast<char>(v & 0xFF));
        f.push_back(static_cast<char>(v >> 8));
    };
    u32(static_cast<uint32_t>(36 + raw.size()));
    f += "WAVEfmt ";
    u32(16);
    u16(tag);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * bits / 8));
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(static_cast<uint16_t>(bits));
    f += "data";
    u32(static_cast<uint32_t>(raw.size()));
    return f + raw;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// A WAV file of 16-bit integer samples (little-endian, as the machine stores them).
inline void write_wav16(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    const std::string raw(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    write_file(path, wav_bytes(1, channels, rate, 16, raw));
}

inline std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "zvb_sound_" + std::to_string(getpid()) + "_" + name;
}

struct SoundMachine : ::testing::Test {
    VM vm;
    // Headless: SDL never picks the dummy device itself.
    static void SetUpTestSuite() { setenv("SDL_AUDIO_DRIVER", "dummy", 1); }
    void SetUp() override {
        register_media_builtins(vm, MediaGroup::GRAPHICS);
        register_media_builtins(vm, MediaGroup::SOUND);
        destroy_synth_streams();
        synth_engine() = SynthEngine{};
    }
    void TearDown() override {
        destroy_synth_streams();
        audio_mixer_close();
    }
    Value c(const std::string& name, std::vector<Value> args = {}) { return call(vm, name, std::move(args)); }
    std::string err(const std::string& name, std::vector<Value> args = {}) {
        return error_of(vm, name, std::move(args));
    }
};

}  // namespace zvb::test
