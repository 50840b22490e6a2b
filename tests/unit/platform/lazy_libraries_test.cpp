// The media and desktop libraries are mapped on the first call of one of their
// functions, not at start: a program that needs none of them leaves them out, and the
// first call arrives with every argument intact (integers, floating point and the
// variadic count), whichever library it binds.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <cstdint>
#include <string>

#include "engine/run_source.h"
#include "engine/vm.h"
#include "platform/lazy_libraries.h"

extern "C" void* zvb_lazy_slots[];
extern "C" const uint32_t zvb_lazy_symbol_count;

namespace zvb {
namespace {

bool mapped(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

std::string path_of(const char* soname_start) {
    for (const std::string& p : lazy_library_paths())
        if (p.find(soname_start) != std::string::npos) return p;
    return "";
}

TEST(LazyLibraries, AProgramWithoutMediaMapsNone) {
    const std::vector<std::string> paths = lazy_library_paths();
    ASSERT_EQ(paths.size(), 7u);
    VM vm;
    run_source(vm, "A = SORT([3, 1, 2])\nB$ = UCASE$(\"x\") + STR$(SUM(A))\n");
    for (const std::string& p : paths) EXPECT_FALSE(mapped(p)) << p;
}

TEST(LazyLibraries, TheFirstCallBindsAndKeepsItsArguments) {
    const std::string sdl = path_of("libSDL3.so"), ttf = path_of("libSDL3_ttf.so");
    ASSERT_FALSE(sdl.empty());
    ASSERT_FALSE(mapped(sdl));
    // Variadic, with a double in a vector register: the count in al and xmm0 survive.
    char text[64];
    const int n = SDL_snprintf(text, sizeof text, "%d %.2f %s %lld", 42, 3.5, "x", -7LL);
    EXPECT_EQ(std::string(text), "42 3.50 x -7");
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(mapped(sdl));
    EXPECT_FALSE(mapped(ttf));
    EXPECT_EQ(SDL_GetVersion(), SDL_VERSION);
    // The second call goes straight to the library's function.
    void* handle = dlopen(sdl.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    bool found = false;
    for (uint32_t i = 0; i < zvb_lazy_symbol_count && !found; ++i) found = zvb_lazy_slots[i] == dlsym(handle, "SDL_snprintf");
    dlclose(handle);
    EXPECT_TRUE(found);
    EXPECT_EQ(TTF_Version(), SDL_TTF_VERSION);
    EXPECT_TRUE(mapped(ttf));
}

}  // namespace
}  // namespace zvb
