// Environment variables under one lock, and the process locale.
#include "platform/environment.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <stdexcept>

#include "platform/c_names.h"

namespace zvb {

namespace {

std::mutex& env_mutex() {
    static std::mutex m;
    return m;
}

bool usable_name(const std::string& name) {
    return !name.empty() && name.find('=') == std::string::npos && !holds_nul(name);
}

}  // namespace

std::unique_lock<std::mutex> environment_lock() { return std::unique_lock<std::mutex>(env_mutex()); }

std::string environment_get(const std::string& name) {
    if (holds_nul(name)) return "";
    auto lock = environment_lock();
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

void environment_set(const std::string& name, const std::string& value) {
    if (!usable_name(name)) return;
    // A value is cut at a NUL, as the C library would read it.
    std::string cut = value.substr(0, value.find('\0'));
    auto lock = environment_lock();
    setenv(name.c_str(), cut.c_str(), 1);
    if (name == "TZ") tzset();
}

void environment_unset(const std::string& name) {
    if (!usable_name(name)) return;
    auto lock = environment_lock();
    unsetenv(name.c_str());
    if (name == "TZ") tzset();
}

void set_process_locale(const std::string& name) {
    if (holds_nul(name)) return;
    std::string tried = name;
    if (!std::setlocale(LC_ALL, tried.c_str()) && !name.empty() && name.find('.') == std::string::npos) {
        tried = name + ".UTF-8";
        if (!std::setlocale(LC_ALL, tried.c_str())) {
            tried = name + ".utf8";
            std::setlocale(LC_ALL, tried.c_str());
        }
    }
    try {
        std::locale chosen(std::locale(tried.c_str()), std::locale::classic(), std::locale::numeric);
        std::locale::global(chosen);  // streams made from now on take it
    } catch (const std::runtime_error&) {
        // No such locale for streams: they keep theirs.
    }
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace zvb
