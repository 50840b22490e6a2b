// Helpers shared by the encoding tests: an independent UTF-8 writer, and glibc's
// iconv as the reference for the code pages it has.
#pragma once

#include <iconv.h>

#include <string>

namespace zvb::test {

inline std::string utf8_of(char32_t cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    const unsigned lead_marks[] = {0x00, 0xC0, 0xE0, 0xF0};
    int extra = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
    std::string out(1, static_cast<char>(lead_marks[extra] | (cp >> (6 * extra))));
    for (int k = extra - 1; k >= 0; --k) out.push_back(static_cast<char>(0x80 | ((cp >> (6 * k)) & 0x3F)));
    return out;
}

// One conversion through iconv without substitution; false when iconv rejects the input.
class Reference {
public:
    Reference(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Reference() {
        if (ok()) iconv_close(cd_);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    bool convert(const std::string& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t src_left = in.size();
        char buffer[64];
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        bool done = iconv(cd_, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1);
        out.assign(buffer, static_cast<size_t>(dst - buffer));
        return done;
    }

private:
    iconv_t cd_;
};

}  // namespace zvb::test
