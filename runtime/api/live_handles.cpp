// The list of live handles and contexts: one set of addresses under one lock, shared by
// both interfaces and every thread.
#include "api/live_handles.h"

#include <mutex>
#include <unordered_set>

namespace zvb {

namespace {

struct LiveHandles {
    std::mutex lock;
    std::unordered_set<const void*> addresses;
};

// Never destroyed: a host may shut a handle down while the process exits.
LiveHandles& live() {
    static LiveHandles* handles = new LiveHandles;
    return *handles;
}

}  // namespace

void live_handle_made(const void* p) {
    LiveHandles& l = live();
    std::lock_guard<std::mutex> hold(l.lock);
    l.addresses.insert(p);
}

bool live_handle(const void* p) {
    LiveHandles& l = live();
    std::lock_guard<std::mutex> hold(l.lock);
    return l.addresses.count(p) != 0;
}

void live_handle_ended(const void* p) {
    LiveHandles& l = live();
    std::lock_guard<std::mutex> hold(l.lock);
    l.addresses.erase(p);
}

}  // namespace zvb
