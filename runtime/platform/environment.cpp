// The environment, changed without freeing what readers hold (see environment.h),
// and the process locale.
#include "platform/environment.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "platform/c_names.h"

extern char** environ;

namespace zvb {

namespace {

// What the entry of a removed variable becomes: no name matches it, and a reader that
// looks at an entry's first two bytes at once (as glibc's getenv does) stays inside it.
char kRemoved[2] = {'\0', '\0'};

// The one writer of the environment. Never destroyed: a thread may still change the
// environment while the process exits, and what it made must stay readable.
struct Writer {
    std::mutex lock;
    char** array = nullptr;  // our installed array, or null before the first change
    size_t slots = 0;        // its length, the closing null included
    std::vector<std::unique_ptr<char*[]>> arrays;  // every array made, the outgrown kept
    std::unordered_set<std::string> texts;          // every "NAME=value" ever installed
};

Writer& writer() {
    static Writer* w = new Writer;
    return *w;
}

bool usable_name(const std::string& name) {
    return !name.empty() && name.find('=') == std::string::npos && !holds_nul(name);
}

bool names(const char* entry, const std::string& name) {
    return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}

void publish(char** slot, char* entry) { __atomic_store_n(slot, entry, __ATOMIC_RELEASE); }

// Installs a new array of ours holding the live entries of the current one, with room
// to grow; the current one stays readable for whoever is walking it.
void install_copy(Writer& w, size_t live) {
    size_t slots = 2 * (live + 1) + 16;
    std::unique_ptr<char*[]> fresh(new char*[slots]());
    size_t n = 0;
    for (char** e = environ; e && *e; ++e)
        if (*e != kRemoved) fresh[n++] = *e;
    w.array = fresh.get();
    w.slots = slots;
    w.arrays.push_back(std::move(fresh));
    __atomic_store_n(&environ, w.array, __ATOMIC_RELEASE);
}

// Under the writer's lock: the installed array, made ours first when it is not (at the
// first change, or after code outside us installed another through the C library).
char** our_array(Writer& w) {
    if (!w.array || environ != w.array) {
        size_t live = 0;
        for (char** e = environ; e && *e; ++e) live += *e != kRemoved;
        install_copy(w, live);
    }
    return w.array;
}

}  // namespace

std::string environment_get(const std::string& name) {
    if (holds_nul(name)) return "";
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

void environment_set(const std::string& name, const std::string& value) {
    if (!usable_name(name)) return;
    // A value is cut at a NUL, as the C library would read it.
    std::string entry = name + "=" + value.substr(0, value.find('\0'));
    Writer& w = writer();
    std::lock_guard<std::mutex> lk(w.lock);
    char* text = const_cast<char*>(w.texts.insert(std::move(entry)).first->c_str());
    char** array = our_array(w);
    char** free_slot = nullptr;
    size_t n = 0;
    for (; array[n]; ++n) {
        if (array[n] == kRemoved) {
            if (!free_slot) free_slot = &array[n];
        } else if (names(array[n], name)) {
            publish(&array[n], text);
            break;
        }
    }
    if (array[n] == nullptr) {  // a new name
        if (free_slot) {
            publish(free_slot, text);
        } else if (n + 1 < w.slots) {
            publish(&array[n], text);  // the slot after it is null already
        } else {
            install_copy(w, n + 1);
            size_t end = 0;
            while (w.array[end]) ++end;
            publish(&w.array[end], text);
        }
    }
    if (name == "TZ") tzset();
}

void environment_unset(const std::string& name) {
    if (!usable_name(name)) return;
    Writer& w = writer();
    std::lock_guard<std::mutex> lk(w.lock);
    for (char** e = our_array(w); *e; ++e)
        if (*e != kRemoved && names(*e, name)) publish(e, kRemoved);
    if (name == "TZ") tzset();
}

std::vector<char*> environment_for_child() {
    Writer& w = writer();
    std::lock_guard<std::mutex> lk(w.lock);
    std::vector<char*> entries;
    for (char** e = environ; e && *e; ++e)
        if (*e != kRemoved) entries.push_back(*e);
    entries.push_back(nullptr);
    return entries;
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
