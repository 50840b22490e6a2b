// Codecs and binary packing: Base64 both ways, SHA-256 digests around the block
// boundaries, UUID layout and uniqueness across threads, PACK$ and UNPACK formats.
#include <set>
#include <thread>

#include "builtin_harness.h"
#include "builtins/data/binary_packing.h"
#include "builtins/data/codecs.h"

namespace zvb {
namespace {

using namespace zvb::test;

Value bytes(const std::string& s) { return value_from_string(s); }
std::string text_of(BuiltinFamily f, const char* name, std::vector<Value> args) {
    return std::string(value_text(call(f, name, std::move(args))));
}

TEST(Base64, EncodesPaddedAndDecodesLeniently) {
    // Encoding pads to whole groups of four ("f" gives "Zg=="). The decoding results show that
    // newlines and characters outside the alphabet ('-', '_', '{', '}') are skipped. Decoding
    // stops at the first '=' ("Zg=garbage" gives "f") and at the byte 0x80 (only "Zm" is read). A
    // trailing partial group such as "Zg" still yields its byte.
    check_cases(codec_builtins(), {
        {"CODEC.BASE64_ENCODE$", {S("f")}, "STRING:Zg=="},
        {"CODEC.BASE64_ENCODE$", {S("fo")}, "STRING:Zm8="},
        {"CODEC.BASE64_ENCODE$", {S("foo")}, "STRING:Zm9v"},
        {"CODEC.BASE64_ENCODE$", {S("")}, "STRING:"},
        {"CODEC.BASE64_ENCODE$", {A({S("foo")})}, "STRING:"},
        {"CODEC.BASE64_DECODE$", {S("Zm9v")}, "STRING:foo"},
        {"CODEC.BASE64_DECODE$", {S("Z\nm\n9\nv\n")}, "STRING:foo"},
        {"CODEC.BASE64_DECODE$", {S("Zm9v==")}, "STRING:foo"},
        {"CODEC.BASE64_DECODE$", {S("Zg=garbage")}, "STRING:f"},
        {"CODEC.BASE64_DECODE$", {S("Zg")}, "STRING:f"},
        {"CODEC.BASE64_DECODE$", {S("Zm\x80" "9v")}, "STRING:f"},
        {"CODEC.BASE64_DECODE$", {S("-Z_m{9v}")}, "STRING:foo"},
        {"CODEC.BASE64_DECODE$", {I(7)}, "STRING:"},
    });
    std::string every_byte;
    // Bytes run from 255 down to 0, so short prefixes use the high bytes and the full string holds
    // every value, with 0 last.
    for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(255 - i);
    // The lengths 0, 1, 2 and 3 give each remainder modulo 3, and so each amount of padding; 256
    // is a long run.
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(256)}) {
        const std::string data = every_byte.substr(0, n);
        const Value encoded = call(codec_builtins(), "CODEC.BASE64_ENCODE$", {bytes(data)});
        // Padding keeps the length a multiple of four: 256 bytes make 86 groups, which is 344
        // characters.
        EXPECT_EQ(value_text(encoded).size() % 4, 0u);
        // Decoding what was just encoded must give back the exact bytes, including the zero byte.
        EXPECT_EQ(text_of(codec_builtins(), "CODEC.BASE64_DECODE$", {encoded}), data) << n;
    }
}

// SHA-256 padding adds the byte 0x80 and eight length bytes. So 55 bytes fit one 64-byte block, 56
// to 64 need two, and 119 (64 + 55) is the longest input that fits two.
TEST(Sha256, DigestsAroundBlockBoundaries) {
    struct DigestCase {
        std::string data, digest;
    } cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(codec_builtins(), "CODEC.SHA256$", {bytes(c.data)}), c.digest) << c.data.size();
    // A non-text argument is digested like the empty input, so it matches cases[1].
    EXPECT_EQ(text_of(codec_builtins(), "CODEC.SHA256$", {I(42)}), cases[1].digest);
    // The count test of the bound row fails before the body runs, giving code 23.
    EXPECT_EQ(error_of(codec_builtins(), "CODEC.SHA256$", {}), "#23 CODEC.SHA256$: expected at least 1 argument(s), got 0");
}

void expect_uuid_layout(const std::string& u) {
    // ASSERT leaves the function, so the loop below never indexes past a short string.
    ASSERT_EQ(u.size(), 36u) << u;
    for (size_t i = 0; i < u.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(u[i], '-') << u;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(u[i])) && !std::isupper(static_cast<unsigned char>(u[i]))) << u;
    }
    // Position 14 holds the version digit, and position 19 the variant, whose top two bits are 10,
    // hence 8, 9, a or b.
    EXPECT_EQ(u[14], '4') << u;
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
}

TEST(Uuid, VersionFourLayoutAndNoRepeatsAcrossThreads) {
    expect_uuid_layout(text_of(codec_builtins(), "CODEC.UUID$", {}));
    std::vector<std::vector<std::string>> drawn(4);
    std::vector<std::thread> threads;
    // Each thread appends only to its own vector, and all are joined before any is read.
    for (auto& mine : drawn)
        threads.emplace_back([&mine] {
            for (int i = 0; i < 500; ++i) mine.push_back(text_of(codec_builtins(), "CODEC.UUID$", {}));
        });
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& mine : drawn)
        for (const auto& u : mine) {
            expect_uuid_layout(u);
            all.insert(u);
        }
    // 4 threads × 500 draws is 2000; any repeat, within one thread or across threads, shrinks the
    // set.
    EXPECT_EQ(all.size(), 2000u);
}

// Each byte becomes two lowercase digits, high nibble first, separated by spaces: 0x01 0xfe gives
// "01 fe".
std::string hex(const Value& v) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : value_text(v)) {
        if (!out.empty()) out += ' ';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

Value pack(std::vector<Value> args) { return call(binary_packing_builtins(), "PACK$", std::move(args)); }

// '<' and '>' set the byte order for the characters after them, and the default is little-endian.
// 'b' keeps the low byte (256 gives 00), 's' truncates 2.9 to 2, and 'l' takes 8 bytes. 'f'
// saturates 1e300 to infinity. Spaces are skipped, and extra values are ignored.
TEST(Pack, WritesEachFormatCharacterInTheCurrentOrder) {
    struct PackCase {
        std::vector<Value> args;
        const char* bytes;
    } cases[] = {
        {{S("<i"), I(1)}, "01 00 00 00"},
        {{S(">i"), I(1)}, "00 00 00 01"},
        {{S("I"), I(1)}, "01 00 00 00"},
        {{S("b"), I(256)}, "00"},
        {{S("b"), I(-1)}, "ff"},
        {{S("s"), F(2.9)}, "02 00"},
        {{S(">s <l"), I(258), I(-2)}, "01 02 fe ff ff ff ff ff ff ff"},
        {{S("f"), F(0.1)}, "cd cc cc 3d"},
        {{S(">d"), F(1.0)}, "3f f0 00 00 00 00 00 00"},
        {{S("f"), F(1e300)}, "00 00 80 7f"},
        {{S("f"), F(-3.4028235e38)}, "ff ff 7f ff"},
        {{S("b"), S("7")}, "00"},
        {{S("")}, ""},
        {{S("b"), I(1), I(2)}, "01"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(pack(c.args)), c.bytes) << value_to_string(c.args[0]);
    // These failures throw std::runtime_error, not zvError, so failure_of is used.
    EXPECT_EQ(failure_of<std::runtime_error>(binary_packing_builtins(), "PACK$", {S("ii"), I(1)}),
              "PACK$: not enough values for format");
    EXPECT_EQ(failure_of<std::runtime_error>(binary_packing_builtins(), "PACK$", {S("x")}),
              "PACK$: unknown format char 'x'");
    EXPECT_EQ(error_of(binary_packing_builtins(), "PACK$", {}), "#23 PACK$: expected at least 1 argument(s), got 0");
}

TEST(Unpack, ReadsValuesAndZeroFillsPastTheData) {
    const Value three = value_from_string(std::string("\x01\x02\x03", 3));
    // 'b' and 'i' read unsigned (255, 4294967295) and 'l' reads signed. Missing bytes read as
    // zero: "ll" on 01 02 03 gives 0x030201 = 197121 and then 0. ">i" reads 01 02 03 00 =
    // 16909056.
    check_cases(binary_packing_builtins(), {
        {"UNPACK", {S("b"), pack({S("b"), I(-1)})}, "ARRAY:[255]"},
        {"UNPACK", {S("l"), pack({S("l"), I(-1)})}, "ARRAY:[-1]"},
        {"UNPACK", {S("i"), pack({S("i"), I(-1)})}, "ARRAY:[4294967295]"},
        {"UNPACK", {S(">s<s"), value_from_string(std::string("\x01\x02\x01\x02", 4))}, "ARRAY:[258, 513]"},
        {"UNPACK", {S("l"), S("")}, "ARRAY:[0]"},
        {"UNPACK", {S("ll"), three}, "ARRAY:[197121, 0]"},
        {"UNPACK", {S(">i"), three}, "ARRAY:[16909056]"},
        {"UNPACK", {S("d f"), S("")}, "ARRAY:[0, 0]"},
        {"UNPACK", {S("\tb"), three}, "ARRAY:[1]"},
    });
    const Value single = call(binary_packing_builtins(), "UNPACK", {S("f"), pack({S("f"), F(0.1)})});
    // 0.1 passes through a 32-bit float, so it comes back as the float's value widened to double.
    EXPECT_EQ(value_as_array(single)->items[0].d, 0.10000000149011612);
    // Doubles come back exactly in both byte orders, even a value as small as 1e-300.
    const Value both = call(binary_packing_builtins(), "UNPACK", {S(">d<d"), pack({S(">d<d"), F(-2.5), F(1e-300)})});
    EXPECT_EQ(value_as_array(both)->items[0].d, -2.5);
    EXPECT_EQ(value_as_array(both)->items[1].d, 1e-300);
    EXPECT_EQ(failure_of<std::runtime_error>(binary_packing_builtins(), "UNPACK", {S("Q"), S("")}),
              "UNPACK: unknown format char 'Q'");
    // UNPACK needs both the format and the data.
    EXPECT_EQ(error_of(binary_packing_builtins(), "UNPACK", {S("b")}), "#23 UNPACK: expected at least 2 argument(s), got 1");
}

}  // namespace
}  // namespace zvb
