// JPEG files through libjpeg (libjpeg-turbo), read through the stream. A file that ends
// before its picture does is refused as cut short, so a program can tell a file half
// written from a whole one: it ends inside its headers, inside a scan whose data the
// picture still needed, or before the last scan of a progressive file (one whose every
// coefficient has not reached its full precision). A file whose pixels are all there but
// whose end-of-image marker is missing loads (libjpeg reads past no data it needs), but
// for a file of several scans that is not progressive, whose last scan nothing tells: it
// is cut short wherever it ends before that marker. A scan whose data runs into the
// end-of-image marker before the picture is whole is cut short too (a file cut and closed
// again, or whose header states more rows than it holds). Any other damaged file libjpeg
// reads past with a warning loads. The frame header's size is checked against the
// limits before any pixel is allocated (the image-size reader takes the same header), and the
// decoder's own buffers are held to the budget of an image: a progressive or multi-scan
// file keeps every coefficient of the picture while it reads its scans (2 bytes a
// sample), and those with the pixels may take no more than the limits allow an image's
// pixels, so such a file near the largest size is refused where it would pass the
// budget.
//
// Pixels come out as 8-bit B, G, R and an unused byte, the layout renderers take as
// they are. Grey and YCbCr pictures are converted by libjpeg; CMYK and YCCK pictures
// (print files, some cameras) are read as CMYK and turned into RGB in place, their ink
// values inverted as Adobe's writers store them when the file carries Adobe's marker.
//
// libjpeg leaves a failing read by longjmp, so the function that reads holds nothing
// with a destructor, and what it makes is handed out through memory before anything
// can jump.
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>

#include "graphics/image_decoders.h"

namespace zvb {

namespace {

struct JpegSource {
    jpeg_source_mgr pub;
    SDL_IOStream* io;
    bool at_end;  // the file has ended: libjpeg reads an end-of-image marker in its place
    JOCTET buffer[4096];
};

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// At the end of the file libjpeg is given an end-of-image marker, which ends its reading
// of the picture; whether the picture was whole by then is told afterwards.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    size_t n = SDL_ReadIO(src->io, src->buffer, sizeof src->buffer);
    if (n == 0) {
        src->at_end = true;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    while (static_cast<size_t>(count) > src->pub.bytes_in_buffer) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fill_input_buffer(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

struct JpegError {
    jpeg_error_mgr pub;
    jmp_buf escape;
    JpegSource* source = nullptr;
    bool short_of_data = false;  // libjpeg lacked data it needed after the file ended
};

[[noreturn]] void stop(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->escape, 1); }

// Warnings (damaged data that libjpeg reads past) are not shown. One given once the file
// has ended, but for the end itself, says that data the picture needed is missing (a
// scan's data ends early, a restart marker is not there); so does a scan whose data runs
// into the end-of-image marker, which a file cut short and closed again holds, and one
// whose header states more rows than its scans.
void note_warning(j_common_ptr cinfo, int level) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    const int code = error->pub.msg_code;
    const bool past_end = error->source && error->source->at_end && code != JWRN_JPEG_EOF;
    const bool into_closing =
        code == JWRN_HIT_MARKER && reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == JPEG_EOI;
    if (level < 0 && (past_end || into_closing)) error->short_of_data = true;
}

// Whether every coefficient of a progressive picture has reached its full precision.
bool progression_complete(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode || !cinfo.coef_bits) return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0) return false;
    return true;
}

// Whether the file ended before the picture: a file cut short.
bool picture_cut_short(const jpeg_decompress_struct& cinfo, const JpegError& error) {
    if (error.short_of_data) return true;
    if (!error.source || !error.source->at_end) return false;
    return jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)) && !progression_complete(cinfo);
}

constexpr const char* kCutShort = "JPEG file is cut short (it ends before its picture does)";

// Turns CMYK pixels into B, G, R and an unused byte, in place. Each colour is what is
// left of white under its ink and the black ink: (255 - ink) x (255 - black) / 255,
// rounded; Adobe's files store 255 - ink.
void cmyk_to_bgrx(uint8_t* row, size_t width, bool inverted) {
    for (size_t x = 0; x < width; ++x, row += 4) {
        const unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        const auto left = [&](unsigned ink) {
            const unsigned paper = inverted ? ink : 255 - ink, white = inverted ? k : 255 - k;
            return static_cast<uint8_t>((paper * white + 127) / 255);
        };
        row[0] = left(y);
        row[1] = left(m);
        row[2] = left(c);
        row[3] = 255;
    }
}

// False with SDL's error set when the file does not decode within the limits.
bool read_jpeg(jpeg_decompress_struct& cinfo, JpegError& error, SDL_IOStream* io, const TextureLimits& limits,
               SDL_Surface*& made) {
    if (setjmp(error.escape)) {
        if (error.source && error.source->at_end) {
            SDL_SetError("%s", kCutShort);
        } else if (error.pub.msg_code == JERR_NO_BACKING_STORE) {
            SDL_SetError("JPEG image of %u x %u pixels in several scans needs more memory to decode than an image "
                         "may take (%" SDL_PRIs64 " MiB)",
                         cinfo.image_width, cinfo.image_height, limits.pixels * 4 >> 20);
        } else {
            char reason[JMSG_LENGTH_MAX];
            error.pub.format_message(reinterpret_cast<j_common_ptr>(&cinfo), reason);
            SDL_SetError("JPEG file is damaged or cut short (%s)", reason);
        }
        return false;
    }
    jpeg_create_decompress(&cinfo);
    auto* src = static_cast<JpegSource*>(
        cinfo.mem->alloc_small(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
    src->pub = jpeg_source_mgr{nullptr, 0, init_source, fill_input_buffer, skip_input_data, jpeg_resync_to_restart,
                               term_source};
    src->io = io;
    src->at_end = false;
    cinfo.src = &src->pub;
    error.source = src;
    jpeg_read_header(&cinfo, TRUE);
    if (!texture_size_fits(limits, PixelSize{cinfo.image_width, cinfo.image_height})) return false;
    const bool cmyk = cinfo.num_components == 4;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    const int64_t pixel_bytes = int64_t{cinfo.image_width} * cinfo.image_height * 4;
    // 0 would mean no bound; a bound of 1 byte refuses any whole-picture buffer.
    cinfo.mem->max_memory_to_use = static_cast<long>(limits.pixels * 4 > pixel_bytes ? limits.pixels * 4 - pixel_bytes : 1);
    jpeg_start_decompress(&cinfo);
    made = create_decoded_surface(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                                  SDL_PIXELFORMAT_BGRX32);
    if (!made) return false;
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = static_cast<uint8_t*>(made->pixels) + static_cast<size_t>(cinfo.output_scanline) * made->pitch;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk) cmyk_to_bgrx(row, cinfo.output_width, inverted);
    }
    if (picture_cut_short(cinfo, error)) {
        SDL_SetError("%s", kCutShort);
        return false;
    }
    return true;
}

}  // namespace

SDL_Surface* decode_jpeg(SDL_IOStream* io, const TextureLimits& limits) {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = stop;
    error.pub.emit_message = note_warning;
    SDL_Surface* made = nullptr;
    const bool decoded = read_jpeg(cinfo, error, io, limits, made);
    jpeg_destroy_decompress(&cinfo);
    if (decoded) return made;
    SDL_DestroySurface(made);
    return nullptr;
}

}  // namespace zvb
