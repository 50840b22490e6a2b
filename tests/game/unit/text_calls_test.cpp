// The texts the menu screens and the play screen draw: the game runs its title, opts,
// enter and default test scenes in child processes with every TEXT call logged
// (x, y and the text, numbers with a decimal point, integers without), and the log
// and the draw colour it is drawn in must match the golden file
// tests/game/golden/text_calls.txt.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "procs.h"
#include "work_folder.h"

namespace {

FILE* g_log = nullptr;
long long g_color[3] = {0, 0, 0};

double slot_number(const CallArg& arg) {
    if (arg.kind != 1) return static_cast<double>(static_cast<int64_t>(arg.slot));
    double number;
    std::memcpy(&number, &arg.slot, sizeof number);
    return number;
}

void log_text_call(const char* name, const CallArg* args, int32_t count) {
    if (std::strcmp(name, "DRAWCOLOR") == 0 && count == 3) {
        for (int i = 0; i < 3; i++) g_color[i] = static_cast<long long>(slot_number(args[i]));
    }
    if (std::strcmp(name, "TEXT") != 0 || g_log == nullptr) return;
    std::fputs("TEXT", g_log);
    for (int32_t i = 0; i < count; i++) {
        switch (args[i].kind) {
            case 0: std::fprintf(g_log, " %lld", static_cast<long long>(args[i].slot)); break;
            case 1: std::fprintf(g_log, " %.1f", slot_number(args[i])); break;
            case 2: std::fprintf(g_log, " \"%s\"", reinterpret_cast<const char*>(args[i].slot)); break;
            default: std::fprintf(g_log, " kind%d", args[i].kind); break;
        }
    }
    std::fprintf(g_log, " in %lld,%lld,%lld\n", g_color[0], g_color[1], g_color[2]);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs "veer shot <scene>" (no scene name for the default one) in a child process in
// the working folder and answers the logged TEXT calls; the child must exit with 0.
std::string logged_texts(const WorkFolder& folder, const char* scene) {
    const std::filesystem::path log = folder.path() / (std::string(scene) + ".log");
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
        setenv("SDL_AUDIO_DRIVER", "dummy", 1);
        g_log = std::fopen(log.c_str(), "w");
        if (g_log == nullptr) _exit(90);
        set_call_observer(log_text_call);
        char program[] = "veer", shot[] = "shot";
        std::string name = scene;
        char* argv[] = {program, shot, name.data(), nullptr};
        int rc = veer_main(std::strcmp(scene, "default") == 0 ? 2 : 3, argv);
        std::fclose(g_log);
        std::fflush(stdout);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << scene;
    EXPECT_EQ(WEXITSTATUS(status), 0) << scene;
    return read_file(log);
}

TEST(TextCalls, MenuAndPlayScreensDrawTheirTextsInOrder) {
    WorkFolder folder;
    std::string got;
    for (const char* scene : {"title", "opts", "enter", "default"}) {
        got += "# " + std::string(scene) + "\n" + logged_texts(folder, scene);
    }
    const std::filesystem::path golden = std::filesystem::path(ZVB_GAME_GOLDEN_DIR) / "text_calls.txt";
    EXPECT_EQ(got, read_file(golden));
}

}  // namespace
