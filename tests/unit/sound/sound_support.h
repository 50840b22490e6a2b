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

#include "engine/vm.h"
#include "graphics/graphics_state.h"
#include "sound/sound_builtins.h"
#include "sound/sound_layer.h"
#include "unit/console/console_test_support.h"
#include "unit/engine/test_values.h"

namespace zvb::test {

// A RIFF WAVE file of 16-bit integer samples.
inline void write_wav16(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [](std::string& s, uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string f = "RIFF";
    u32(f, 36 + bytes);
    f += "WAVEfmt ";
    u32(f, 16);
    u16(f, 1);
    u16(f, static_cast<uint16_t>(channels));
    u32(f, static_cast<uint32_t>(rate));
    u32(f, static_cast<uint32_t>(rate * channels * 2));
    u16(f, static_cast<uint16_t>(channels * 2));
    u16(f, 16);
    f += "data";
    u32(f, bytes);
    for (int16_t s : samples) u16(f, static_cast<uint16_t>(s));
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(f.data(), 1, f.size(), out);
    std::fclose(out);
}

inline std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "zvb_sound_" + std::to_string(getpid()) + "_" + name;
}

struct SoundMachine : ::testing::Test {
    VM vm;
    void SetUp() override {
        register_graphics_builtins(vm);
        register_sound_builtins(vm);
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
