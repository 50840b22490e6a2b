// Zeroed pages from anonymous private mappings.
#include "platform/zeroed_pages.h"

#include <sys/mman.h>

namespace zvb {

void* zeroed_pages_take(size_t bytes) {
    if (bytes == 0) bytes = 1;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void zeroed_pages_give_back(void* pages, size_t bytes) {
    if (pages) munmap(pages, bytes == 0 ? 1 : bytes);
}

}  // namespace zvb
