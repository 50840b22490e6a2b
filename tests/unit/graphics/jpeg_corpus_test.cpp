// JPEG files as encoders write them, made at test time by libjpeg's own tools (cjpeg and
// jpegtran write them, djpeg decodes them; tools/install-deps.sh installs the three): every
// kind of picture (smooth gradients, gradients over a flat band, noise, a scene of shapes,
// a photo) in every coding an encoder offers (Huffman and arithmetic, sequential and
// progressive, a scan for all components or one each, restart intervals, each sampling of
// the colours, grey) loads with exactly the pixels djpeg gives, and djpeg -strict reads
// each without a warning, so each is whole. The files are decoded by decode_image, the
// function GFX.LOADIMAGE reads a file's bytes with. Also: the largest picture, coded
// arithmetically in one scan, loads within an image's memory; and markers put into the
// data of a scan, as a damaged copy holds them, are refused with the reason.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "graphics/image_loading.h"

namespace zvb::test {
namespace {

// The image limits of a renderer that names no largest texture.
constexpr TextureLimits kLimits{16384, int64_t{8192} * 8192};

// A pseudo-random sequence that is the same on every machine.
struct Rng {
    uint64_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<uint32_t>(s >> 32);
    }
    double unit() { return next() / 4294967296.0; }
    int in(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

uint8_t clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

// A picture as the PPM file cjpeg reads: its name, size and 8-bit R, G, B rows.
struct Picture {
    std::string name;
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

using Shade = std::function<void(double x, double y, double rgb[3])>;

Picture painted(const std::string& name, int w, int h, const Shade& shade) {
    Picture p{name, w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double c[3];
            shade(x, y, c);
            for (double v : c) p.rgb.push_back(clamp8(v));
        }
    return p;
}

// A smooth gradient between two colours in a direction of its own.
Shade gradient(Rng& rng, int w, int h) {
    const double angle = rng.unit() * 6.2832, cs = std::cos(angle), sn = std::sin(angle);
    double from[3], to[3];
    for (int i = 0; i < 3; ++i) from[i] = rng.in(0, 255), to[i] = rng.in(0, 255);
    const double reach = std::abs(cs) * w + std::abs(sn) * h;
    return [=](double x, double y, double c[3]) {
        const double t = ((x - w / 2.0) * cs + (y - h / 2.0) * sn) / reach + 0.5;
        for (int i = 0; i < 3; ++i) c[i] = from[i] + (to[i] - from[i]) * t;
    };
}

Picture gradient_picture(Rng& rng, const std::string& name) {
    const int w = rng.in(24, 120), h = rng.in(24, 90);
    return painted(name, w, h, gradient(rng, w, h));
}

// A gradient over a flat band, as a sky over the sea.
Picture sky_picture(Rng& rng, const std::string& name) {
    const int w = rng.in(24, 120), h = rng.in(24, 90), horizon = rng.in(h / 3, 2 * h / 3);
    const Shade sky = gradient(rng, w, h);
    const double sea[3] = {double(rng.in(0, 255)), double(rng.in(0, 255)), double(rng.in(0, 255))};
    return painted(name, w, h, [=](double x, double y, double c[3]) {
        if (y >= horizon)
            for (int i = 0; i < 3; ++i) c[i] = sea[i];
        else
            sky(x, y, c);
    });
}

Picture noise_picture(Rng& rng, const std::string& name) {
    Picture p{name, rng.in(24, 100), rng.in(24, 80), {}};
    for (int i = 0; i < p.w * p.h * 3; ++i) p.rgb.push_back(static_cast<uint8_t>(rng.next()));
    return p;
}

// Shaded discs and hard-edged boxes over a gradient, with a fine texture and grain: the
// edges, smooth parts and detail of a photographed scene.
Picture scene_picture(Rng& rng, const std::string& name) {
    const int w = rng.in(60, 140), h = rng.in(40, 100);
    const Shade ground = gradient(rng, w, h);
    struct Disc {
        double x, y, r, c[3];
    };
    std::vector<Disc> discs;
    for (int i = 0; i < 5; ++i)
        discs.push_back({rng.unit() * w, rng.unit() * h, 4 + rng.unit() * w / 4,
                         {double(rng.in(0, 255)), double(rng.in(0, 255)), double(rng.in(0, 255))}});
    const int bx = rng.in(0, w / 2), by = rng.in(0, h / 2), bw = rng.in(5, w / 2), bh = rng.in(5, h / 2);
    const uint64_t seed = rng.next();
    return painted(name, w, h, [=](double x, double y, double c[3]) {
        ground(x, y, c);
        for (const Disc& d : discs) {
            const double r = std::hypot(x - d.x, y - d.y) / d.r;
            if (r < 1)
                for (int i = 0; i < 3; ++i) c[i] = d.c[i] * (1.1 - 0.5 * r * r);
        }
        if (x >= bx && x < bx + bw && y >= by && y < by + bh)
            for (int i = 0; i < 3; ++i) c[i] = 255 - c[i];
        Rng grain{(seed ^ (static_cast<uint64_t>(y) << 32 | static_cast<uint64_t>(x))) | 1};
        grain.next();
        const double texture = 12 * std::sin(x * 0.9) * std::sin(y * 1.3) + grain.in(-8, 8);
        for (int i = 0; i < 3; ++i) c[i] += texture;
    });
}

// A coding: the shell words that write $out from the PPM file $in.
struct Coding {
    const char* name;
    const char* command;
};

// Every option of the encoders that changes how the file is coded.
const Coding kEveryCoding[] = {
    {"baseline", "cjpeg $in"},
    {"optimised", "cjpeg -optimize $in"},
    {"progressive", "cjpeg -progressive $in"},
    {"arithmetic", "cjpeg -arithmetic $in"},
    {"arithmetic, progressive", "cjpeg -arithmetic -progressive $in"},
    {"4:4:4", "cjpeg -sample 1x1 $in"},
    {"4:2:2", "cjpeg -sample 2x1 $in"},
    {"4:4:0", "cjpeg -sample 1x2 $in"},
    {"4:1:1", "cjpeg -sample 4x1 $in"},
    {"arithmetic, 4:4:4", "cjpeg -arithmetic -sample 1x1 $in"},
    {"arithmetic, progressive, 4:4:4", "cjpeg -arithmetic -progressive -sample 1x1 $in"},
    {"arithmetic, progressive, 4:2:2", "cjpeg -arithmetic -progressive -sample 2x1 $in"},
    {"restart every row", "cjpeg -restart 1 $in"},
    {"restart every 5 blocks", "cjpeg -restart 5B $in"},
    {"arithmetic, restart every row", "cjpeg -arithmetic -restart 1 $in"},
    {"arithmetic, progressive, restart every 3 blocks", "cjpeg -arithmetic -progressive -restart 3B $in"},
    {"grey", "cjpeg -grayscale $in"},
    {"grey, progressive", "cjpeg -grayscale -progressive $in"},
    {"arithmetic, grey", "cjpeg -arithmetic -grayscale $in"},
    {"arithmetic, grey, progressive", "cjpeg -arithmetic -grayscale -progressive $in"},
    {"a scan a component", "cjpeg -scans $dir/components.txt $in"},
    {"arithmetic, a scan a component", "cjpeg -arithmetic -scans $dir/components.txt $in"},
    {"quality 100", "cjpeg -quality 100 $in"},
    {"arithmetic, quality 98", "cjpeg -arithmetic -quality 98 $in"},
    {"quality 5, float DCT", "cjpeg -quality 5 -dct float $in"},
    {"made arithmetic by jpegtran", "cjpeg -progressive $in | jpegtran -arithmetic"},
    {"made progressive by jpegtran", "cjpeg $in | jpegtran -progressive"},
    {"restart intervals put in by jpegtran", "cjpeg -arithmetic $in | jpegtran -restart 2"},
};

// The arithmetic codings whose scans a coder may close with the refinements of a smooth
// gradient left unwritten, for many more gradients.
const Coding kArithmeticCodings[] = {
    {"arithmetic, progressive", "cjpeg -arithmetic -progressive $in"},
    {"made arithmetic by jpegtran", "cjpeg -progressive $in | jpegtran -arithmetic"},
    {"arithmetic, a scan a component", "cjpeg -arithmetic -scans $dir/components.txt $in"},
};

struct JpegCorpus : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char name[] = "/tmp/zvb_jpeg_corpus_XXXXXX";
        dir = mkdtemp(name);
        std::ofstream(dir + "/components.txt") << "0;\n1;\n2;\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void write_ppm(const Picture& p) const {
        std::ofstream out(dir + "/" + p.name + ".ppm", std::ios::binary);
        out << "P6\n" << p.w << " " << p.h << "\n255\n";
        out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    }
    // Runs the script in the corpus folder (bash, stopping at the first failure).
    static std::string script_head() { return "set -e -o pipefail\ncd \"$(dirname \"$0\")\"\ndir=$PWD\n"; }
    bool run(const std::string& script) const {
        const std::string path = dir + "/make.sh";
        std::ofstream(path) << script_head() << script;
        return std::system(("bash '" + path + "' 2>'" + dir + "/make.log'").c_str()) == 0;
    }
    std::string log() const {
        std::ifstream in(dir + "/make.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string bytes_of(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The shell words that make NAME.jpg of the picture's PPM file with the coding, and NAME.pnm
// of it by djpeg -strict (which fails on any warning).
std::string make_line(const std::string& picture, const Coding& coding, const std::string& name) {
    std::string command = coding.command;
    for (size_t at; (at = command.find("$in")) != std::string::npos;) command.replace(at, 3, picture + ".ppm");
    return command + " > " + name + ".jpg\ndjpeg -strict -pnm " + name + ".jpg > " + name + ".pnm\n";
}

// djpeg's output: a P5 (grey) or P6 (colour) file, as 8-bit R, G, B rows.
Picture read_pnm(const std::string& bytes) {
    Picture p;
    int channels = 0;
    if (bytes.rfind("P5", 0) == 0) channels = 1;
    if (bytes.rfind("P6", 0) == 0) channels = 3;
    int maximum = 0, read = 0;
    if (!channels || std::sscanf(bytes.c_str() + 2, "%d %d %d%n", &p.w, &p.h, &maximum, &read) != 3 || maximum != 255)
        return Picture{};
    const size_t at = 2 + static_cast<size_t>(read) + 1;
    if (bytes.size() != at + size_t(p.w) * p.h * channels) return Picture{};
    for (size_t i = 0; i < size_t(p.w) * p.h; ++i)
        for (int c = 0; c < 3; ++c) p.rgb.push_back(static_cast<uint8_t>(bytes[at + i * channels + (channels == 3 ? c : 0)]));
    return p;
}

// The pixels the loader decodes the file to equal djpeg's.
void expect_decoded_as_djpeg(const std::string& jpeg, const std::string& pnm, const std::string& what) {
    const Picture want = read_pnm(pnm);
    ASSERT_GT(want.w, 0) << what << ": djpeg's output";
    SDL_Surface* got = decode_image(jpeg, "jpg", kLimits);
    ASSERT_TRUE(got) << what << ": " << SDL_GetError();
    SDL_Surface* rgb = SDL_ConvertSurface(got, SDL_PIXELFORMAT_RGB24);
    SDL_DestroySurface(got);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->w, want.w) << what;
    EXPECT_EQ(rgb->h, want.h) << what;
    size_t differ = 0;
    for (int y = 0; y < rgb->h && y < want.h && rgb->w == want.w; ++y)
        differ += std::memcmp(static_cast<const uint8_t*>(rgb->pixels) + size_t(y) * rgb->pitch,
                              want.rgb.data() + size_t(y) * want.w * 3, size_t(want.w) * 3) != 0;
    EXPECT_EQ(differ, 0u) << what << ": rows unlike djpeg's";
    SDL_DestroySurface(rgb);
}

TEST_F(JpegCorpus, WholeFilesOfEveryCodingLoadAsDjpegDecodesThem) {
    Rng rng{0x5eed2026};
    std::vector<Picture> core = {gradient_picture(rng, "gradient_a"), gradient_picture(rng, "gradient_b"),
                                 sky_picture(rng, "sky_a"),           sky_picture(rng, "sky_b"),
                                 noise_picture(rng, "noise"),         scene_picture(rng, "scene_a"),
                                 scene_picture(rng, "scene_b")};
    std::vector<Picture> smooth;
    for (int i = 0; i < 32; ++i) smooth.push_back(gradient_picture(rng, "smooth_" + std::to_string(i)));
    for (int i = 0; i < 16; ++i) smooth.push_back(sky_picture(rng, "banded_" + std::to_string(i)));
    std::string script = "convert rose: photo.ppm\n";  // ImageMagick's photograph of a rose
    struct Made {
        std::string name, what;
    };
    std::vector<Made> made;
    const auto add = [&](const std::string& picture, const Coding& coding) {
        const std::string name = picture + "." + std::to_string(made.size());
        script += make_line(picture, coding, name);
        made.push_back({name, picture + " (" + coding.name + ")"});
    };
    for (const Picture& p : core) write_ppm(p);
    for (const Picture& p : smooth) write_ppm(p);
    for (const Coding& coding : kEveryCoding) {
        for (const Picture& p : core) add(p.name, coding);
        add("photo", coding);
    }
    for (const Coding& coding : kArithmeticCodings)
        for (const Picture& p : smooth) add(p.name, coding);
    ASSERT_TRUE(run(script)) << log();
    for (const Made& m : made) expect_decoded_as_djpeg(bytes_of(m.name + ".jpg"), bytes_of(m.name + ".pnm"), m.what);
}

// The file with the marker put `part` of the way into the data of its scan `nth` (from 0),
// the data running from the scan's header to the first marker that is no restart marker,
// and not inside a stuffed byte or a restart marker; empty when the file has no such scan.
std::string with_marker_in_scan(const std::string& b, size_t nth, double part, const std::string& marker) {
    size_t sos = b.find("\xFF\xDA");
    for (size_t i = 0; i < nth && sos != std::string::npos; ++i) sos = b.find("\xFF\xDA", sos + 2);
    if (sos == std::string::npos || sos + 4 > b.size()) return {};
    const size_t start = sos + 2 + (uint8_t(b[sos + 2]) << 8 | uint8_t(b[sos + 3]));
    const auto ends_data = [&](size_t i) {
        const uint8_t next = uint8_t(b[i + 1]);
        return uint8_t(b[i]) == 0xFF && next != 0 && next != 0xFF && (next < 0xD0 || next > 0xD7);
    };
    size_t end = start;
    while (end + 1 < b.size() && !ends_data(end)) ++end;
    if (end <= start) return {};
    size_t at = start + static_cast<size_t>((end - start) * part);
    while (uint8_t(b[at - 1]) == 0xFF) ++at;
    return b.substr(0, at) + marker + b.substr(at);
}

// The file's first marker segment of one of the kinds (its marker and length included).
std::string segment(const std::string& b, std::initializer_list<uint8_t> kinds) {
    for (size_t at = b.find('\xFF'); at != std::string::npos && at + 4 <= b.size(); at = b.find('\xFF', at + 1))
        for (const uint8_t kind : kinds)
            if (uint8_t(b[at + 1]) == kind) return b.substr(at, 2 + (uint8_t(b[at + 2]) << 8 | uint8_t(b[at + 3])));
    return {};
}

const std::string kBrokenInto = "JPEG file is damaged (a marker breaks into the data of a scan)";

// Markers put into the data of a scan, as a damaged copy of a file holds them (a restart
// marker, the one due next and another, a comment, an application segment, a quantisation
// table, a restart interval, a frame header), a third into the data of the first scan and
// two thirds into the last, in files coded with Huffman codes and arithmetically, of one
// scan, with a restart interval every row, and progressive: each is refused with the reason.
// A Huffman-coded file's scan that runs into an end-of-image marker put there is cut short.
TEST_F(JpegCorpus, MarkersBreakingIntoAScanAreRefused) {
    Rng rng{0x1a2b3c};
    write_ppm(scene_picture(rng, "scene"));
    const struct {
        Coding coding;
        bool arithmetic, restarts;
    } files[] = {
        {{"Huffman", "cjpeg $in"}, false, false},
        {{"Huffman, restart every row", "cjpeg -restart 1 $in"}, false, true},
        {{"Huffman, progressive", "cjpeg -progressive $in"}, false, false},
        {{"arithmetic", "cjpeg -arithmetic $in"}, true, false},
        {{"arithmetic, restart every row", "cjpeg -arithmetic -restart 1 $in"}, true, true},
        {{"arithmetic, progressive", "cjpeg -arithmetic -progressive $in"}, true, false},
    };
    std::string script;
    for (size_t i = 0; i < std::size(files); ++i) script += make_line("scene", files[i].coding, "base" + std::to_string(i));
    ASSERT_TRUE(run(script)) << log();
    int refused = 0, tried = 0;
    for (size_t i = 0; i < std::size(files); ++i) {
        const char* name = files[i].coding.name;
        const std::string base = bytes_of("base" + std::to_string(i) + ".jpg");
        expect_decoded_as_djpeg(base, bytes_of("base" + std::to_string(i) + ".pnm"), name);
        size_t scans = 0;
        for (size_t at = base.find("\xFF\xDA"); at != std::string::npos; at = base.find("\xFF\xDA", at + 2)) ++scans;
        const std::string frame = segment(base, {0xC0, 0xC2, 0xC9, 0xCA});
        const std::string markers[] = {std::string("\xFF\xD0", 2),
                                       std::string("\xFF\xD5", 2),
                                       std::string("\xFF\xFE\x00\x06zvb!", 8),
                                       std::string("\xFF\xE1\x00\x04\x00\x00", 6),
                                       segment(base, {0xDB}),
                                       std::string("\xFF\xDD\x00\x04\x00\x02", 6),
                                       frame};
        for (const std::string& marker : markers)
            for (const auto& [scan, part] : {std::pair<size_t, double>{0, 1.0 / 3}, {scans - 1, 2.0 / 3}}) {
                const std::string damaged = with_marker_in_scan(base, scan, part, marker);
                ASSERT_GT(damaged.size(), base.size() + 1) << name;
                SDL_Surface* got = decode_image(damaged, "jpg", kLimits);
                const std::string reason = got ? "loaded" : SDL_GetError();
                SDL_DestroySurface(got);
                // libjpeg refuses a second frame header where it reads it, which the decoder of
                // an arithmetic-coded scan without restart markers reaches before what follows it.
                const std::string expected =
                    files[i].arithmetic && !files[i].restarts && marker == frame
                        ? "JPEG file is damaged or cut short (Invalid JPEG file structure: two SOF markers)"
                        : kBrokenInto;
                ++tried;
                refused += reason == expected;
                EXPECT_EQ(reason, expected) << name << ", marker " << std::hex << int(uint8_t(marker[1])) << std::dec
                                            << " in scan " << scan;
            }
        if (!files[i].arithmetic) {
            EXPECT_EQ(decode_image(with_marker_in_scan(base, 0, 1.0 / 3, "\xFF\xD9"), "jpg", kLimits), nullptr);
            EXPECT_STREQ(SDL_GetError(), "JPEG file is cut short (it ends before its picture does)") << name;
        }
    }
    EXPECT_EQ(refused, tried);
}

// The largest picture, 8192 x 8192 pixels in 4:2:0, coded arithmetically in one scan: it
// loads within the budget of an image's pixels, as a Huffman-coded one does (a row of blocks
// at a time), with djpeg's pixels, compared a row at a time as djpeg writes them.
TEST_F(JpegCorpus, LargestArithmeticFileLoadsAsDjpegDecodesIt) {
    constexpr int kSide = 8192;
    FILE* cjpeg = popen(("cjpeg -arithmetic > '" + dir + "/large.jpg'").c_str(), "w");
    ASSERT_TRUE(cjpeg);
    std::fprintf(cjpeg, "P6\n%d %d\n255\n", kSide, kSide);
    std::vector<uint8_t> row(size_t(kSide) * 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            row[size_t(x) * 3] = static_cast<uint8_t>(x >> 5);
            row[size_t(x) * 3 + 1] = static_cast<uint8_t>(y >> 5);
            row[size_t(x) * 3 + 2] = static_cast<uint8_t>((x ^ y) & 0x3F ? (x + y) >> 6 : x * y);
        }
        ASSERT_EQ(std::fwrite(row.data(), 1, row.size(), cjpeg), row.size());
    }
    ASSERT_EQ(pclose(cjpeg), 0);
    SDL_Surface* got = decode_image(bytes_of("large.jpg"), "jpg", kLimits);
    ASSERT_TRUE(got) << SDL_GetError();
    ASSERT_EQ(got->w, kSide);
    ASSERT_EQ(got->h, kSide);
    FILE* djpeg = popen(("djpeg -strict -pnm '" + dir + "/large.jpg'").c_str(), "r");
    ASSERT_TRUE(djpeg);
    int w = 0, h = 0, maximum = 0;
    ASSERT_EQ(std::fscanf(djpeg, "P6 %d %d %d", &w, &h, &maximum), 3);
    std::fgetc(djpeg);
    size_t differ = 0;
    for (int y = 0; y < kSide && std::fread(row.data(), 1, row.size(), djpeg) == row.size(); ++y) {
        const uint8_t* bgrx = static_cast<const uint8_t*>(got->pixels) + size_t(y) * got->pitch;
        for (int x = 0; x < kSide; ++x)
            differ += bgrx[x * 4 + 2] != row[size_t(x) * 3] || bgrx[x * 4 + 1] != row[size_t(x) * 3 + 1] ||
                      bgrx[x * 4] != row[size_t(x) * 3 + 2];
    }
    EXPECT_EQ(pclose(djpeg), 0);
    EXPECT_EQ(differ, 0u) << "pixels unlike djpeg's";
    SDL_DestroySurface(got);
}

}  // namespace
}  // namespace zvb::test
