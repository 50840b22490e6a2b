// Array operations build a new array of the operands' size for every step
// (A * 2 + 1 makes two 16 MB arrays for a million elements). By default glibc serves
// such blocks with fresh mappings and unmaps them on release, so every step pays a
// page fault per 4 KiB page again, which costs far more than the arithmetic. Raising
// the mapping and trim thresholds keeps blocks up to 256 MiB in the heap, where freed
// memory is reused; larger blocks still get mappings of their own.
#include "platform/allocator_tuning.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <mutex>

namespace zvb {

namespace {
constexpr int kHeapBlockLimit = 256 * 1024 * 1024;
}

void tune_allocator_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
        mallopt(M_TRIM_THRESHOLD, kHeapBlockLimit);
    });
}

void give_back_free_memory() { malloc_trim(0); }

void advise_huge_pages(void* block, size_t bytes) {
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    if (bytes < 2 * kHugePage) return;
    const auto start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace zvb
