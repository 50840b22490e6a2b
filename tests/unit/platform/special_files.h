// Paths that name no regular file, for the tests of loaders that must refuse them
// without waiting or reading without end: a FIFO nobody writes to, an endless device
// and a directory, in a scratch folder of their own. A Deadline (unit/progress.h) ends
// the test process when a loader blocks after all, so such a fault fails instead of
// hanging.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "unit/progress.h"

namespace zvb::test {

struct SpecialPath {
    const char* what;
    std::string path;
};

class SpecialFiles {
public:
    SpecialFiles() {
        char pattern[] = "/tmp/zvb_special_XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        if (mkfifo(fifo().c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        std::filesystem::create_directory(folder());
    }
    ~SpecialFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    const std::string& dir() const { return dir_; }
    std::string fifo() const { return dir_ + "/fifo"; }
    std::string folder() const { return dir_ + "/folder"; }
    std::vector<SpecialPath> all() const {
        return {{"FIFO", fifo()}, {"endless device", "/dev/zero"}, {"directory", folder()}};
    }

private:
    std::string dir_;
};

}  // namespace zvb::test
