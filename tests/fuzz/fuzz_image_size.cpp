// Fuzz target of the image-size reader against the image library's own decoders. For
// every format whose test takes the bytes (TGA, known only by a file's name, takes them
// all), the size the reader declares is checked against the surface that format's
// decoder makes: never larger on a side, and none made where the reader found no size
// (but for SVG, whose text the loader then refuses); nor any made from fewer bytes than
// the least file size the reader gives for the declared pixels, which the loader
// refuses undecoded. What the loader refuses for its size (a side of no pixels) is not
// decoded, nor an image declared larger than a few megapixels, so every input stays
// fast: there the decoder would have to allocate more than declared for the reader to
// be wrong.
//
// The GIF decoder follows its LZW prefix chains into a fixed stack with no bound, and
// crafted codes that chain in a loop overrun it (and the stack pointer after it): a
// fault of the library that no header shows. GIF inputs are decoded in a child process,
// and one whose decoding kills it is left out.
#include <SDL3/SDL.h>
#include <SDL3_image/SDL_image.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "graphics/image_loading.h"
#include "graphics/image_size.h"

namespace {

using zvb::ImageKind;
using zvb::PixelSize;

constexpr int64_t kLargestSide = 4096;
constexpr int64_t kMostPixels = int64_t{1} << 22;

bool decoded_within(const std::optional<PixelSize>& declared) {
    if (!declared) return true;
    const int64_t w = declared->width, h = declared->height;
    return w > 0 && h > 0 && w <= kLargestSide && h <= kLargestSide && w * h <= kMostPixels;
}

// What a decoder made of the bytes.
struct Decoded {
    bool made = false;
    int w = 0, h = 0;
};

Decoded decode_here(const zvb::ImageFormat& format, SDL_IOStream* io) {
    Decoded d;
    SDL_Surface* surface = format.load(io);
    if (surface) {
        d = Decoded{true, surface->w, surface->h};
        SDL_DestroySurface(surface);
    }
    return d;
}

// Whole transfers over the child's socket; the fuzzer's timer interrupts them.
bool send_all(int fd, const void* data, size_t n) {
    for (const char* p = static_cast<const char*>(data); n > 0;) {
        const ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}
bool receive_all(int fd, void* data, size_t n) {
    for (char* p = static_cast<char*>(data); n > 0;) {
        const ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// A child process that decodes the GIF inputs sent to it, one at a time; started again
// after an input killed it. (A process per input would cost more than the decoding.)
class GifDecoder {
public:
    Decoded decode(const zvb::ImageFormat& gif, const uint8_t* data, size_t size) {
        if (pid_ < 0) start(gif);
        const uint64_t n = size;
        Decoded d;
        if (send_all(socket_, &n, sizeof n) && send_all(socket_, data, size) && receive_all(socket_, &d, sizeof d))
            return d;
        close(socket_);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0) {
        }
        pid_ = -1;
        if (!WIFSIGNALED(status)) std::abort();
        return Decoded{};
    }

private:
    void start(const zvb::ImageFormat& gif) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
        pid_ = fork();
        if (pid_ < 0) std::abort();
        if (pid_ > 0) {
            close(ends[1]);
            socket_ = ends[0];
            return;
        }
        close(ends[0]);
        // A fault kills the child by its signal, not through the fuzzer's handlers, which
        // would report it as a crash of the fuzzer's own input.
        for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) std::signal(signal, SIG_DFL);
        __sanitizer_set_death_callback(nullptr);
        std::vector<uint8_t> input;
        for (uint64_t n = 0; receive_all(ends[1], &n, sizeof n);) {
            input.resize(n);
            if (!receive_all(ends[1], input.data(), n)) break;
            SDL_IOStream* io = SDL_IOFromConstMem(input.data(), input.size());
            const Decoded d = io ? decode_here(gif, io) : Decoded{};
            if (io) SDL_CloseIO(io);
            if (!send_all(ends[1], &d, sizeof d)) break;
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int socket_ = -1;
};

}  // namespace

// Some decoders ask for a block of a size wrapped from signed header fields (the PCX
// decoder's line length of -1) and fail cleanly when it is refused, as it is outside
// the sanitizer; here too the allocator answers such a request with null.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SDL_IOStream* io = SDL_IOFromConstMem(data, size);
    if (!io) return 0;
    const zvb::MemoryBytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const zvb::ImageFormat& format : zvb::kImageFormats) {
        if (format.is && !format.is(io)) continue;
        const std::optional<PixelSize> declared = zvb::declared_image_size(format.kind, bytes);
        const uint64_t least = declared ? zvb::least_file_size(format.kind, bytes, *declared) : 0;
        if ((!declared && format.kind == ImageKind::Svg) || !decoded_within(declared)) continue;
        if (SDL_SeekIO(io, 0, SDL_IO_SEEK_SET) != 0) std::abort();
        static GifDecoder gif;
        const Decoded d = format.kind == ImageKind::Gif ? gif.decode(format, data, size) : decode_here(format, io);
        if (d.made && (!declared || d.w > declared->width || d.h > declared->height || size < least)) std::abort();
        SDL_SeekIO(io, 0, SDL_IO_SEEK_SET);
    }
    SDL_CloseIO(io);
    return 0;
}
