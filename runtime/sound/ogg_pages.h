// Ogg pages read from a file's bytes through libogg, in work bounded by the file's size:
// what the probe, the stated length of an Ogg file and the Ogg Opus reader walk.
#pragma once

#include <ogg/ogg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zvb {

// The page header's size, the largest page (255 segments of 255 bytes) and the bytes
// handed to libogg at a time. Reading a file's pages checksums each byte of an intact
// file once, and a damaged page what it claims of the rest of the file (a page at most)
// besides: a walk of a file's pages gives up past four times the file's size, which no
// file of a few damaged pages comes near.
constexpr size_t kOggPageHeaderBytes = 27;
constexpr size_t kOggLargestPage = kOggPageHeaderBytes + 255 + 255 * 255;
constexpr size_t kOggSlice = 65536;
constexpr uint64_t kOggCheckedPerByte = 4;
// Beside that, what a decoder's walk may spend whatever the file's size: a small file
// with a few damaged headers still has its pages after them found (each false header
// may claim the largest page).
constexpr uint64_t kOggSearchAllowance = 16 * kOggLargestPage;

// Ogg pages as libogg's decoders find them (whole, their checksum right; past damage,
// from the next capture pattern that begins one), handed a slice of the bytes at a time,
// so that libogg holds no more than a page and a slice. libogg checksums each candidate
// page whole, so a file of damaged headers that each claim a long body, one every few
// bytes, costs it many times the file's size: what it checksums is counted, and the walk
// stops once that passes `limit` bytes.
class OggPages {
public:
    OggPages(std::string_view b, uint64_t limit) : b_(b), limit_(limit) { ogg_sync_init(&sync_); }
    ~OggPages() { ogg_sync_clear(&sync_); }
    OggPages(const OggPages&) = delete;
    OggPages& operator=(const OggPages&) = delete;

    // The next page (valid until the next call), false at the end of the bytes, past
    // the limit, or where libogg had no memory.
    bool next(ogg_page& page) {
        while (true) {
            const size_t cost = checksum_cost();
            if (checked_ + cost > limit_) {
                over_ = true;
                return false;
            }
            const long n = ogg_sync_pageseek(&sync_, &page);
            if (n == 0) {
                if (fed_ == b_.size() || !feed()) return false;
                continue;
            }
            checked_ += cost;
            start_ = at_;
            at_ += static_cast<size_t>(n < 0 ? -n : n);
            if (n > 0) return true;
        }
    }
    size_t start() const { return start_; }        // where the last page found begins
    uint64_t checked() const { return checked_; }  // bytes libogg has checksummed
    bool over() const { return over_; }            // stopped at the limit

private:
    // What libogg checksums at the next byte it looks at, once the bytes are there: the
    // whole page that a capture pattern there claims, where the file holds it.
    size_t checksum_cost() const {
        if (b_.size() - at_ < kOggPageHeaderBytes || b_.compare(at_, 4, "OggS") != 0) return 0;
        const size_t segments = byte(at_ + 26);
        size_t length = kOggPageHeaderBytes + segments;
        if (length > b_.size() - at_) return 0;
        for (size_t i = 0; i < segments; ++i) length += byte(at_ + kOggPageHeaderBytes + i);
        return length > b_.size() - at_ ? 0 : length;
    }
    size_t byte(size_t at) const { return static_cast<unsigned char>(b_[at]); }
    bool feed() {
        const size_t n = std::min(kOggSlice, b_.size() - fed_);
        char* to = ogg_sync_buffer(&sync_, static_cast<long>(n));
        if (!to) return false;
        std::memcpy(to, b_.data() + fed_, n);
        ogg_sync_wrote(&sync_, static_cast<long>(n));
        fed_ += n;
        return true;
    }

    std::string_view b_;
    uint64_t limit_;
    ogg_sync_state sync_;
    size_t fed_ = 0, at_ = 0, start_ = 0;  // bytes handed to libogg; where it looks next
    uint64_t checked_ = 0;
    bool over_ = false;
};

}  // namespace zvb
