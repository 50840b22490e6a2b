// The bytes the process's heap holds in use, for tests that show a loop of the same
// bounded work leaving memory flat: glibc's count, or the sanitizer allocator's under
// AddressSanitizer and ThreadSanitizer (which do not allocate through glibc). Compare
// two readings with a generous bound, never an exact figure.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes' count (GCC ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace zvb::test {

inline size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks in use and mapped large blocks
#endif
}

// How much the heap grew across `work` (0 when it shrank).
template <class Work>
size_t heap_growth(Work&& work) {
    const size_t before = heap_in_use();
    work();
    const size_t after = heap_in_use();
    return after > before ? after - before : 0;
}

}  // namespace zvb::test
