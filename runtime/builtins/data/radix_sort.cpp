// The radix sort of radix_sort.h.
#include "builtins/data/radix_sort.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace zvb {

namespace {

constexpr int kBytes = 8;
constexpr size_t kBuckets = 256;
// Below this many keys a comparison sort is cheaper than the passes' counting.
constexpr size_t kFewKeys = 256;

}  // namespace

bool radix_sort(uint64_t* keys, uint32_t* payload, size_t n, uint64_t* key_scratch, uint32_t* payload_scratch) {
    if (n < kFewKeys) {
        // Without a payload, equal keys cannot be told apart, so an unstable in-place sort is
        // enough and the result stays in keys.
        if (!payload) {
            std::sort(keys, keys + n);
            return false;
        }
        uint32_t order[kFewKeys];
        std::iota(order, order + n, 0u);
        // A stable sort keeps equal keys' payloads in input order, as the radix passes do; the
        // result goes to scratch, hence true.
        std::stable_sort(order, order + n, [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
        for (size_t i = 0; i < n; ++i) {
            key_scratch[i] = keys[order[i]];
            payload_scratch[i] = payload[order[i]];
        }
        return true;
    }
    // Every byte's counts in one pass; a byte that all keys share moves nothing.
    std::array<std::array<size_t, kBuckets>, kBytes> counts{};
    for (size_t i = 0; i < n; ++i) {
        const uint64_t k = keys[i];
        for (int b = 0; b < kBytes; ++b) ++counts[static_cast<size_t>(b)][(k >> (8 * b)) & 0xFF];
    }
    uint64_t *src = keys, *dst = key_scratch;
    uint32_t *psrc = payload, *pdst = payload_scratch;
    bool in_scratch = false;
    for (int b = 0; b < kBytes; ++b) {
        std::array<size_t, kBuckets>& c = counts[static_cast<size_t>(b)];
        // A byte whose one bucket holds all n keys is shared by every key, so the pass is skipped
        // without swapping buffers: keys all below 2^16 take two passes, not eight.
        if (std::find(c.begin(), c.end(), n) != c.end()) continue;
        size_t at = 0;
        // Counts become each bucket's first slot: counts 3, 0, 2 give starts 0, 3, 3.
        for (size_t& slot : c) {
            const size_t count = slot;
            slot = at;
            at += count;
        }
        const int shift = 8 * b;
        if (payload) {
            for (size_t i = 0; i < n; ++i) {
                // Scanning src in order and post-incrementing the slot keeps equal bytes in their
                // previous order, which makes each pass stable.
                const size_t to = c[(src[i] >> shift) & 0xFF]++;
                dst[to] = src[i];
                pdst[to] = psrc[i];
            }
            std::swap(psrc, pdst);
        } else {
            for (size_t i = 0; i < n; ++i) dst[c[(src[i] >> shift) & 0xFF]++] = src[i];
        }
        std::swap(src, dst);
        in_scratch = !in_scratch;
    }
    // An even number of passes leaves the result back in keys.
    return in_scratch;
}

}  // namespace zvb
