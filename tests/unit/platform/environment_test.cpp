// The environment changed beside its readers: threads read it through the C library
// (getenv, and local time, which reads TZ) while one thread adds, changes and removes
// variables in a random order kept in a model. A variable nobody changes is found
// every time, a changed one is read as one of the values it had, and when the writer
// is done the environment, a child's copy of it and the model agree.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"

extern char** environ;

namespace zvb {
namespace {

std::map<std::string, std::string> entries_of(char* const* list) {
    std::map<std::string, std::string> out;
    for (; *list; ++list) {
        std::string entry(*list);
        size_t eq = entry.find('=');
        if (eq != std::string::npos && entry.compare(0, 8, "ZVB_ENV_") == 0)
            out.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return out;
}

TEST(EnvironmentWriter, ReadersBesideChangesSeeWholeValuesAndNeverLoseAnUntouchedOne) {
    environment_set("ZVB_ENV_KEPT", "kept");
    std::atomic<bool> done{false};
    std::atomic<long> misses{0}, strangers{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            while (!done.load()) {
                const char* kept = std::getenv("ZVB_ENV_KEPT");
                if (!kept || std::string(kept) != "kept") ++misses;
                const char* changed = std::getenv(("ZVB_ENV_" + std::to_string(r * 7)).c_str());
                if (changed && std::string(changed).rfind("value", 0) != 0) ++strangers;
                time_t now = time(nullptr);
                std::tm fields;
                localtime_r(&now, &fields);
                tzset();  // reads TZ again
                ++reads;
            }
        });
    }
    std::mt19937 random(72);
    std::map<std::string, std::string> model;
    for (int step = 0; step < 20000 || reads.load() < 1000; ++step) {
        std::string name = "ZVB_ENV_" + std::to_string(random() % 400);
        switch (random() % 4) {
            case 0:
                environment_unset(name);
                model.erase(name);
                break;
            case 1:
                environment_set("TZ", random() % 2 ? "UTC" : "CET-1CEST,M3.5.0,M10.5.0/3");
                break;
            default: {
                std::string value = "value" + std::to_string(random() % 50);
                environment_set(name, value);
                model[name] = value;
            }
        }
    }
    done = true;
    for (std::thread& t : readers) t.join();
    model["ZVB_ENV_KEPT"] = "kept";
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(strangers.load(), 0);
    EXPECT_EQ(entries_of(environ), model);
    std::vector<char*> child = environment_for_child();
    EXPECT_EQ(entries_of(child.data()), model);
    EXPECT_EQ(child.size(), std::set<char*>(child.begin(), child.end()).size());  // every entry once
    for (const auto& [name, value] : model) EXPECT_EQ(environment_get(name), value) << name;
    environment_unset("TZ");
}

// Code outside the runtime may still change the environment through the C library; the
// next change here starts from what it left.
TEST(EnvironmentWriter, ChangesMadeThroughTheCLibraryAreKept) {
    environment_set("ZVB_ENV_OURS", "1");
    setenv("ZVB_ENV_THEIRS", "2", 1);
    environment_set("ZVB_ENV_OURS", "3");
    unsetenv("ZVB_ENV_OURS");
    environment_set("ZVB_ENV_AFTER", "4");
    EXPECT_EQ(environment_get("ZVB_ENV_THEIRS"), "2");
    EXPECT_EQ(environment_get("ZVB_ENV_OURS"), "");
    EXPECT_EQ(environment_get("ZVB_ENV_AFTER"), "4");
    for (const char* name : {"ZVB_ENV_THEIRS", "ZVB_ENV_AFTER"}) environment_unset(name);
    EXPECT_EQ(entries_of(environ).count("ZVB_ENV_THEIRS"), 0u);
}

}  // namespace
}  // namespace zvb
