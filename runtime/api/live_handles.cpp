// The list of live handles and contexts: one map of addresses to what lives there, under
// one lock, shared by both interfaces and every thread.
#include "api/live_handles.h"

#include <mutex>
#include <unordered_map>

namespace zvb {

namespace {

struct LiveHandles {
    std::mutex lock;
    std::unordered_map<const void*, LiveKind> addresses;
};

// Never destroyed: a host may shut a handle down while the process exits.
LiveHandles& live() {
    static LiveHandles* handles = new LiveHandles;
    return *handles;
}

}  // namespace

void live_handle_made(const void* p, LiveKind kind) {
    LiveHandles& l = live();
    std::lock_guard<std::mutex> hold(l.lock);
    l.addresses[p] = kind;
}

bool live_handle(const void* p, LiveKind kind) {
    LiveHandles& l = live();
    std::lock_guard<std::mutex> hold(l.lock);
    auto it = l.addresses.find(p);
    return it != l.addresses.end() && it->second == kind;
}

void live_handle_ended(const void* p) {
    LiveHandles& l = live();
    std::lock_guard<std::mutex> hold(l.lock);
    l.addresses.erase(p);
}

}  // namespace zvb
