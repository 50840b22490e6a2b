// Fuzz target of the map loader's file opening: the input up to the first NUL byte is
// written as the map file into a scratch folder, the rest as "set.tsx" beside it. The
// folder also holds what no loader may wait on or read without end: a FIFO nobody
// writes to ("fifo.tsx", "fifo.png"), a folder ("dir.tsx") and a link to /dev/zero
// ("zero.tsx"); "none.tsx" is missing. The map is loaded through the loader's own
// reading of files, so whatever the map names (also any other path), the load ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game2d/tiled_model.h"

namespace {

std::string g_dir;

void remove_scratch() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

const std::string& scratch() {
    if (g_dir.empty()) {
        char pattern[] = "/tmp/zvb_fuzz_tiled_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        g_dir = pattern;
        std::atexit(remove_scratch);
        if (mkfifo((g_dir + "/fifo.tsx").c_str(), 0600) != 0 || mkfifo((g_dir + "/fifo.png").c_str(), 0600) != 0 ||
            mkdir((g_dir + "/dir.tsx").c_str(), 0700) != 0 || symlink("/dev/zero", (g_dir + "/zero.tsx").c_str()) != 0)
            std::abort();
    }
    return g_dir;
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

SDL_Texture* no_texture(const std::string& path, float&, float&, std::string& error) {
    // The images' paths are read like the maps' are, so a FIFO or device there is met too.
    std::string why;
    error = zvb::read_tiled_file(path, why).empty() ? why : "no images while fuzzing";
    return nullptr;
}
void no_log(const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string& dir = scratch();
    write(dir + "/map.tmx", input.substr(0, cut));
    write(dir + "/set.tsx", cut == std::string::npos ? "" : input.substr(cut + 1));
    zvb::TiledMap map;
    const zvb::TiledIo io{zvb::read_tiled_file, no_texture, no_log};
    (void)zvb::load_tiled_map(dir + "/map.tmx", "fuzz", io, map);
    return 0;
}
