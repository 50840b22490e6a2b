// The calling thread's stack bounds, asked of the thread library once per thread.
#include "platform/native_stack.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace zvb {

namespace {

// The lowest address of the calling thread's stack (stacks grow down); 0 when unknown.
uintptr_t stack_low_end() {
    thread_local uintptr_t low = [] {
        uintptr_t end = 0;
#if defined(__GLIBC__)
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) end = reinterpret_cast<uintptr_t>(addr);
            pthread_attr_destroy(&attr);
        }
#endif
        return end;
    }();
    return low;
}

}  // namespace

size_t native_stack_left() {
    const uintptr_t low = stack_low_end();
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (low == 0) return std::numeric_limits<size_t>::max();
    return here > low ? static_cast<size_t>(here - low) : 0;
}

}  // namespace zvb
