// Codec builtins over byte strings: Base64 (RFC 4648 alphabet with "=" padding; the
// decoder lenient), the SHA-256 digest in hexadecimal, and random version-4 UUIDs.
// Data arguments are read as text: any value that is not a STRING reads as "".
//
// UUIDs come from one process-wide 64-bit Mersenne Twister whose whole state is
// seeded once from the system's random source; a lock serialises every draw, so
// machines on several threads share it safely.
#include "builtins/data/codecs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "platform/system_entropy.h"

namespace zvb {

namespace {

// ---- Base64 -------------------------------------------------------------------------

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each whole group of three bytes becomes four characters, and one or two leftover bytes are
// padded. For example, "M" (0x4D) gives n = 0x4D0000, whose indices 19 and 16 make "TQ==".
Value base64_encode_body(VM&, Args a) {
    const std::string_view data = a.str(0);
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Each byte is cast to uint8_t before shifting, so bytes of 128 and up do not sign-extend
        // into the upper bits.
        const uint32_t n = static_cast<uint8_t>(data[i]) << 16 | static_cast<uint8_t>(data[i + 1]) << 8 |
                           static_cast<uint8_t>(data[i + 2]);
        out += kBase64Alphabet[n >> 18];
        out += kBase64Alphabet[(n >> 12) & 63];
        out += kBase64Alphabet[(n >> 6) & 63];
        out += kBase64Alphabet[n & 63];
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        uint32_t n = static_cast<uint8_t>(data[i]) << 16;
        if (rest == 2) n |= static_cast<uint8_t>(data[i + 1]) << 8;
        out += kBase64Alphabet[n >> 18];
        out += kBase64Alphabet[(n >> 12) & 63];
        // With two leftover bytes, the third character carries the second byte's low four bits.
        // With one leftover byte, both final characters are '='.
        out += rest == 2 ? kBase64Alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return value_from_string(std::move(out));
}

// The six bits of an alphabet byte; -1 for any other byte.
int base64_value(unsigned char c) {
    // The ranges follow the alphabet's order: 26 upper-case letters, 26 lower-case letters, ten
    // digits, then '+' and '/'.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Stops at the first "=" or byte of 128 and up; skips other bytes outside the
// alphabet; drops leftover bits.
Value base64_decode_body(VM&, Args a) {
    const std::string_view text = a.str(0);
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A first "=" ends the data, so padding and anything after it are ignored.
        if (c == '=' || c >= 128) break;
        const int v = base64_value(c);
        if (v < 0) continue;
        // After each step fewer than 14 bits are pending, so keeping 24 bits never loses a bit
        // that is still to be written.
        bits = (bits << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
        count += 6;
        // Tracing "TQ": T adds 19, and count becomes 6. Q gives bits 19 << 6 | 16 = 1232, and
        // count becomes 12. Byte (1232 >> 4) & 0xFF = 77 ('M') is written, and count drops to 4.
        // Those last four bits are dropped.
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return value_from_string(std::move(out));
}

// ---- SHA-256 ------------------------------------------------------------------------

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Every caller passes n between 2 and 25, so neither shift reaches 32.
uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Compresses one 64-byte block into the running state h. The first 16 schedule words are read
// big-endian, and the other 48 are mixed from earlier words.
void sha256_block(std::array<uint32_t, 8>& h, const unsigned char* block) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
               uint32_t(block[4 * t + 3]);
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // `k` holds the eighth working variable, because `h` already names the state.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int t = 0; t < 64; ++t) {
        // All sums wrap modulo 2^32 through unsigned arithmetic.
        const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRoundConstants[t] + w[t];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added into the state rather than replacing it.
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
}

Value sha256_body(VM&, Args a) { return value_from_string(sha256_hex(a.str(0))); }

// ---- UUID ---------------------------------------------------------------------------

class UuidSource {
public:
    // 16 random bytes, under the lock; the generator is seeded on first use.
    std::array<uint8_t, 16> draw() {
        // The lock also covers seeding, so two threads making their first draw cannot both seed
        // the engine.
        std::lock_guard<std::mutex> hold(lock_);
        if (!seeded_) seed();
        std::array<uint8_t, 16> bytes;
        // Only the low byte of each 64-bit output is used, so every UUID takes 16 draws.
        for (auto& b : bytes) b = static_cast<uint8_t>(engine_() & 0xFF);
        return bytes;
    }

private:
    // The whole state from the system's source (std::random_device if that fails).
    void seed() {
        // state_size * 2 32-bit words hold as many bits as the engine's state of 64-bit words.
        std::vector<uint32_t> words(std::mt19937_64::state_size * 2);
        if (!system_random_bytes(words.data(), words.size() * sizeof(uint32_t))) {
            std::random_device device;
            for (auto& w : words) w = device();
        }
        // seed_seq mixes every word into the engine's whole state.
        std::seed_seq seq(words.begin(), words.end());
        engine_.seed(seq);
        seeded_ = true;
    }

    std::mutex lock_;
    std::mt19937_64 engine_;
    bool seeded_ = false;
};

Value uuid_body(VM&, Args) {
    // A function-local static is built once, even when several threads arrive at once.
    static UuidSource source;
    std::array<uint8_t, 16> b = source.draw();
    // Sets the version nibble to 4.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to binary 10, the variant of these UUIDs.
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < b.size(); ++i) {
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
        // A dash after bytes 4, 6, 8 and 10 gives groups of 8-4-4-4-12 digits, 36 characters in
        // all.
        if (i == 3 || i == 5 || i == 7 || i == 9) out += '-';
    }
    return value_from_string(std::move(out));
}

constexpr BuiltinRow kRows[] = {
    {"CODEC.BASE64_ENCODE$", 1, 1, base64_encode_body},
    {"CODEC.BASE64_DECODE$", 1, 1, base64_decode_body},
    {"CODEC.SHA256$", 1, 1, sha256_body},
    {"CODEC.UUID$", 0, 0, uuid_body},
};

}  // namespace

std::string sha256_hex(std::string_view data) {
    std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    // Only whole 64-byte blocks are hashed straight from the input; the remainder goes through the
    // tail.
    size_t full = data.size() / 64 * 64;
    for (size_t i = 0; i < full; i += 64) sha256_block(h, p + i);
    // The last bytes, the 1 bit, zeros, and the length in bits (big-endian).
    unsigned char tail[128] = {};
    const size_t rest = data.size() - full;
    std::copy(p + full, p + data.size(), tail);
    // Here rest is below 64, so this write stays inside the tail.
    tail[rest] = 0x80;
    // The eight length bytes must follow the 0x80 byte. A 55-byte remainder fits one block, since
    // 0x80 lands at byte 55 and the length at bytes 56 to 63. A remainder of 56 bytes or more
    // needs two blocks.
    const size_t tail_size = rest < 56 ? 64 : 128;
    const uint64_t bit_length = static_cast<uint64_t>(data.size()) * 8;
    // The least significant byte of the length goes last, which makes the length big-endian.
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<unsigned char>(bit_length >> (8 * i));
    for (size_t i = 0; i < tail_size; i += 64) sha256_block(h, tail + i);

    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (uint32_t word : h)
        for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(word >> shift) & 15];
    return out;
}

BuiltinFamily codec_builtins() { return family_of(kRows); }

}  // namespace zvb
