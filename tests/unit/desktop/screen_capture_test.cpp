// OS.SCREENSHOT on a virtual X server started by the test (Xvfb on a display number
// it picks, stopped afterwards): known pixels drawn on the desktop and in windows come
// back from the written files. Without a display, the failure codes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "builtins/system/os_environment.h"
#include "unit/builtins/builtin_harness.h"
#include "unit/desktop/image_decode.h"
#include "unit/progress.h"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace zvb {
namespace {

using namespace zvb::test;

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr auto kServerStartLimit = kProgressDeadline;

int64_t screenshot(std::vector<Value> args) {
    return call(os_environment_builtins(), "OS.SCREENSHOT", std::move(args)).i;
}

// DISPLAY set (or removed) for one test.
class DisplayVariable {
public:
    explicit DisplayVariable(const char* value) {
        const char* old = std::getenv("DISPLAY");
        if (old) old_ = old, had_ = true;
        if (value)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
    }
    ~DisplayVariable() {
        if (had_)
            setenv("DISPLAY", old_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::string old_;
    bool had_ = false;
};

// An Xvfb server of 64 x 48 pixels. The server picks a free display number itself
// and reports it on a pipe once it accepts connections, so tests running side by
// side (here or in other checkouts) never meet.
class VirtualServer {
public:
    bool start() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "64x48x24", "-nolisten", "tcp", nullptr};
        int rc = posix_spawn(&pid_, kXvfb, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, static_cast<int>(kServerStartLimit.count() * 1000)) == 1 && read(fds[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        return true;
    }
    ~VirtualServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

constexpr unsigned long kDesktop = 0x336699, kDot = 0xFF8000, kProbe = 0x00C000, kEdge = 0xC000C0;

class ScreenCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh installs it)";
        ASSERT_TRUE(server_.start()) << "no virtual X server could be started";
        display_ = XOpenDisplay(server_.name().c_str());
        ASSERT_NE(display_, nullptr);
        char tmpl[] = "/tmp/zvb_shots_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The desktop in one colour with one dot of another; two windows, one of them
        // hanging over the bottom-right corner of the screen.
        Window root = DefaultRootWindow(display_);
        XSetWindowBackground(display_, root, kDesktop);
        XClearWindow(display_, root);
        GC gc = XCreateGC(display_, root, 0, nullptr);
        XSetForeground(display_, gc, kDot);
        XDrawPoint(display_, root, gc, 10, 7);
        XFreeGC(display_, gc);
        probe_ = make_window(20, 10, kProbe, "zvb probe");
        make_window(60, 44, kEdge, "zvb edge");
        XSync(display_, False);
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    Window make_window(int x, int y, unsigned long colour, const char* title) {
        Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, 8, 6, 0, 0, colour);
        XStoreName(display_, w, title);
        XMapWindow(display_, w);
        return w;
    }

    VirtualServer server_;
    Display* display_ = nullptr;
    Window probe_ = 0;
    std::string dir_;
};

TEST_F(ScreenCapture, TheDesktopAndWindowsComeBackFromTheFiles) {
    DisplayVariable display(server_.name().c_str());

    ASSERT_EQ(screenshot({S((dir_ + "/desk.png").c_str())}), 0);
    Rgba desk = decode_png(dir_ + "/desk.png");
    ASSERT_EQ(desk.width, 64);
    ASSERT_EQ(desk.height, 48);
    EXPECT_EQ(desk.at(0, 0), kDesktop << 8 | 0xFF);
    EXPECT_EQ(desk.at(10, 7), kDot << 8 | 0xFF);
    EXPECT_EQ(desk.at(20, 10), kProbe << 8 | 0xFF);
    EXPECT_EQ(desk.at(63, 47), kEdge << 8 | 0xFF);

    // A window by its title, as a bitmap: only its pixels.
    ASSERT_EQ(screenshot({S((dir_ + "/probe.bmp").c_str()), S("Client"), S("zvb probe")}), 0);
    Rgba probe = decode_bmp(dir_ + "/probe.bmp");
    ASSERT_EQ(probe.width, 8);
    ASSERT_EQ(probe.height, 6);
    EXPECT_EQ(probe.at(0, 0), kProbe << 8 | 0xFF);
    EXPECT_EQ(probe.at(7, 5), kProbe << 8 | 0xFF);

    // The part of a window beyond the screen's edge comes back black.
    ASSERT_EQ(screenshot({S((dir_ + "/edge.png").c_str()), S("window"), S("zvb edge")}), 0);
    Rgba edge = decode_png(dir_ + "/edge.png");
    ASSERT_EQ(edge.width, 8);
    EXPECT_EQ(edge.at(3, 3), kEdge << 8 | 0xFF);
    EXPECT_EQ(edge.at(4, 4), 0x000000FFu);

    // Without a title, the window that has the focus.
    XSetInputFocus(display_, probe_, RevertToParent, CurrentTime);
    XSync(display_, False);
    ASSERT_EQ(screenshot({S((dir_ + "/focus.png").c_str()), S("content")}), 0);
    EXPECT_EQ(decode_png(dir_ + "/focus.png").at(0, 0), kProbe << 8 | 0xFF);

    EXPECT_EQ(screenshot({S((dir_ + "/none.png").c_str()), S("window"), S("no such title")}), -2);
    EXPECT_EQ(screenshot({S((dir_ + "/missing/desk.png").c_str()), S("FullScreen")}), -1);
}

TEST(ScreenCaptureWithoutDisplay, FailureCodes) {
    DisplayVariable display(nullptr);
    EXPECT_EQ(screenshot({I(42)}), -1);
    EXPECT_EQ(screenshot({S("")}), -1);
    EXPECT_EQ(screenshot({S("/tmp/zvb-never-written.png")}), -3);
    EXPECT_EQ(screenshot({S("/tmp/zvb-never-written.png"), S("client"), S("any")}), -2);
    EXPECT_EQ(screenshot({S("/tmp/zvb-never-written.png"), S("window")}), -2);
    EXPECT_FALSE(std::filesystem::exists("/tmp/zvb-never-written.png"));
}

}  // namespace
}  // namespace zvb
