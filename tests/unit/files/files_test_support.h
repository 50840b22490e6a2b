// A scratch directory per test, and running checks as an unprivileged user (the tests
// may run as root, who may write any file).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "unit/builtins/builtin_harness.h"

namespace zvb::test {

// A new directory under the temporary folder, open to everyone, removed with what it
// holds when the object goes.
class ScratchDir {
public:
    ScratchDir() {
        char name[] = "/tmp/zvb-files-XXXXXX";
        path_ = ::mkdtemp(name);
        ::chmod(path_.c_str(), 0777);
    }
    ~ScratchDir() { (void)std::system(("chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::string read_bytes(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

// Runs `checks` in a child process as the user "nobody" (when running as root) and
// returns what it reported: "" when every check held, else the failures, one a line.
inline std::string as_unprivileged(const std::function<std::string()>& checks) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            report = "cannot drop privileges";
        else
            try {
                report = checks();
            } catch (const std::exception& e) {
                report = std::string("uncaught: ") + e.what();
            }
        (void)!::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) report += "child ended by signal " + std::to_string(WTERMSIG(status));
    return report;
}

// For the child's checks: "" when equal, else one line naming the difference.
inline std::string expect_line(const std::string& what, const std::string& actual, const std::string& expected) {
    return actual == expected ? "" : what + ": got [" + actual + "], expected [" + expected + "]\n";
}

}  // namespace zvb::test
