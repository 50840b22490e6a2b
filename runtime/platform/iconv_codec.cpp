// Double-byte code pages through glibc's iconv, with code points carried as UTF-32 in
// the host's byte order. glibc rejects what it cannot convert (EILSEQ) instead of
// substituting, so the loop below substitutes and steps over the offending input
// itself; the pages served here are stateless, so no shift state needs resetting.
#include "platform/iconv_codec.h"

#include <cerrno>
#include <cstring>

#include <iconv.h>

namespace zvb {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* kUtf32 = "UTF-32LE";
#else
constexpr const char* kUtf32 = "UTF-32BE";
#endif

// glibc's names for each page, preferred first; all name Microsoft's mapping (in plain
// SHIFT_JIS, for example, byte 0x5C would be the yen sign instead of the backslash).
struct PageNames {
    int32_t code_page;
    const char* names[3];
};
constexpr PageNames kPageNames[] = {
    {936, {"CP936", "GBK", nullptr}},
    {932, {"CP932", "WINDOWS-31J", nullptr}},
};

class Converter {
public:
    Converter(int32_t code_page, bool to_page) {
        for (const PageNames& page : kPageNames) {
            if (page.code_page != code_page) continue;
            for (const char* name : page.names) {
                if (name == nullptr) break;
                cd_ = to_page ? iconv_open(name, kUtf32) : iconv_open(kUtf32, name);
                if (ok()) return;
            }
        }
    }
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in` onto `out`. Where the input cannot be converted, appends
    // `replacement` and skips `skip` input bytes (one unit of the input's encoding).
    void run(std::string_view in, size_t skip, std::string_view replacement, std::string& out) {
        char* src = const_cast<char*>(in.data());  // iconv does not write through it
        size_t src_left = in.size();
        char buffer[1024];
        while (src_left > 0) {
            char* dst = buffer;
            size_t dst_left = sizeof buffer;
            size_t result = iconv(cd_, &src, &src_left, &dst, &dst_left);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ (invalid or unmappable) or EINVAL (cut off at the end).
            out.append(replacement);
            size_t step = skip < src_left ? skip : src_left;
            src += step;
            src_left -= step;
        }
    }

private:
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace

bool code_page_to_code_points(int32_t code_page, std::string_view bytes, std::u32string& out) {
    Converter converter(code_page, false);
    if (!converter.ok()) return false;
    const char32_t replacement = 0xFFFD;
    std::string raw;
    converter.run(bytes, 1,
                  std::string_view(reinterpret_cast<const char*>(&replacement), sizeof replacement),
                  raw);
    out.resize(raw.size() / sizeof(char32_t));
    std::memcpy(out.data(), raw.data(), out.size() * sizeof(char32_t));
    return true;
}

bool code_points_to_code_page(int32_t code_page, std::u32string_view text, char substitute,
                              std::string& out) {
    Converter converter(code_page, true);
    if (!converter.ok()) return false;
    out.clear();
    converter.run(std::string_view(reinterpret_cast<const char*>(text.data()),
                                   text.size() * sizeof(char32_t)),
                  sizeof(char32_t), std::string_view(&substitute, 1), out);
    return true;
}

}  // namespace zvb
