// A fresh temporary working folder with an empty "tmp" inside, for tests that read or
// write the game's files; the previous working folder is restored on destruction.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class WorkFolder {
public:
    WorkFolder() : home_(std::filesystem::current_path()) {
        char pattern[] = "/tmp/veer_test_XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        std::filesystem::current_path(path_);
        std::filesystem::create_directory("tmp");
    }
    ~WorkFolder() {
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(path_);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path home_;
    std::filesystem::path path_;
};
