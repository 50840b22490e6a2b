// JPEG files through libjpeg (libjpeg-turbo), read through the stream. A file that ends
// before its picture does is refused as cut short, so a program can tell a file half
// written from a whole one. Whole is what the decoder received: every colour component in
// a scan, every scan's data to its end, and for a progressive file the whole progression
// (every coefficient of every component at its full precision). A file that ends in its
// headers, in a scan's data or between its scans, or whose data runs into its
// end-of-image marker before the picture is whole (a file cut and closed again, or whose
// header states more rows than it holds), or that fails in a marker segment running past
// its end (cut inside a header, closed again or not), is cut short. A file whose pixels
// are all there but whose end-of-image marker is missing loads (libjpeg reads past no data
// it needs). Scans coded with Huffman codes tell where their data ran out: libjpeg warns
// when it needs bits past it. Arithmetic-coded scans do not (their coder leaves the zeros
// that close them unwritten): their decoder reads in buffered-image mode, where the scan
// tails are checked (jpeg_scan_tails.h). Any other damaged file libjpeg reads past with a
// warning loads. The frame header's size is checked against the limits before any pixel
// is allocated (the image-size reader takes the same header), and the decoder's own
// buffers are held to the budget of an image: a progressive, multi-scan or
// arithmetic-coded file keeps every coefficient of the picture while it reads its scans
// (2 bytes a sample), and those with the pixels may take no more than the limits allow an
// image's pixels, so such a file near the largest size is refused where it would pass the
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

#include <jpeglib.h>
// After jpeglib.h: its configuration decides which arithmetic-coding messages there are.
#include <jerror.h>

#include <csetjmp>
#include <cstdint>

#include "graphics/image_decoders.h"
#include "graphics/jpeg_scan_tails.h"

namespace zvb {

namespace {

struct JpegSource {
    jpeg_source_mgr pub;
    SDL_IOStream* io;
    bool at_end;  // the file has ended: libjpeg reads an end-of-image marker in its place
    // An arithmetic-coded file's scans: the source hands out a scan's data up to its end,
    // then the closing zeros, and notes the scan's tail when the decoder asks for more.
    bool watch_ends;
    bool in_scan_data;  // the decoder reads a scan's data (set by the loop that drives it)
    bool data_ended;    // the current scan's data has ended: the zeros are given
    bool past_closing;  // and the decoder asked for more than them
    CoefficientArrays* arrays;
    ScanTail* tail;
    JOCTET zeros[kClosingBytes];
    JOCTET buffer[4096];
    size_t start, end;  // the bytes of buffer read and not yet handed out
    bool io_done;       // the stream has no more
};

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

void hand_out(JpegSource* src, const JOCTET* bytes, size_t n) {
    src->pub.next_input_byte = bytes;
    src->pub.bytes_in_buffer = n;
}

// At the end of the file libjpeg is given an end-of-image marker, which ends its reading
// of the picture; whether the picture was whole by then is told afterwards.
void hand_out_end(j_decompress_ptr cinfo, JpegSource* src) {
    src->at_end = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->start = src->end = 2;
    hand_out(src, src->buffer, 2);
}

// Takes back what libjpeg holds of the bytes handed out and has not read, so that the
// next scan's data passes through fill_input_buffer: the end of a scan's data is found
// there. Called where a scan's data begins.
void take_back_unread(JpegSource* src) {
    const JOCTET* next = src->pub.next_input_byte;
    if (next < src->buffer || next > src->buffer + src->end) return;
    src->start = static_cast<size_t>(next - src->buffer);
    src->pub.bytes_in_buffer = 0;
}

// Where, in the bytes not yet handed out, a scan's data ends: at a marker other than a
// restart marker (one or more 0xFF bytes, then a byte neither 0 nor 0xFF nor RST0 to
// RST7). `end` when it does not end there; false when the bytes end in 0xFF bytes whose
// marker is yet to come.
bool find_data_end(const JpegSource* src, size_t& at) {
    for (size_t i = src->start; i < src->end; ++i) {
        if (src->buffer[i] != 0xFF) continue;
        size_t j = i;
        while (j < src->end && src->buffer[j] == 0xFF) ++j;
        if (j == src->end) {
            at = i;
            return src->io_done;  // at the end of the file 0xFF bytes end the data too
        }
        const JOCTET code = src->buffer[j];
        if (code != 0 && (code < JPEG_RST0 || code > JPEG_RST0 + 7)) {
            at = i;
            return true;
        }
        i = j;
    }
    at = src->end;
    return true;
}

// The data of a scan has ended (at a marker or at the end of the file): the decoder is
// given the closing zeros first, and asking for more, its scan's tail is taken.
bool hand_out_closing(j_decompress_ptr cinfo, JpegSource* src) {
    if (!src->data_ended) {
        src->data_ended = true;
        hand_out(src, src->zeros, kClosingBytes);
        return true;
    }
    src->past_closing = true;
    if (!take_scan_tail(cinfo, *src->arrays, *src->tail)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    return false;
}

boolean fill_input_buffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    const bool watching = src->watch_ends && src->in_scan_data && !src->past_closing;
    if (src->start == src->end || (watching && src->buffer[src->end - 1] == 0xFF)) {
        // More bytes: after those held back (a run of 0xFF whose marker is yet to come).
        SDL_memmove(src->buffer, src->buffer + src->start, src->end - src->start);
        src->end -= src->start;
        src->start = 0;
        const size_t read = SDL_ReadIO(src->io, src->buffer + src->end, sizeof src->buffer - src->end);
        src->io_done = read == 0 && src->end < sizeof src->buffer;
        src->end += read;
    }
    if (watching) {
        size_t at;
        const bool found = find_data_end(src, at);
        if (at > src->start) {
            hand_out(src, src->buffer + src->start, at - src->start);
            src->start = at;
            return TRUE;
        }
        if ((found && at < src->end) || src->start == src->end) {
            if (hand_out_closing(cinfo, src)) return TRUE;
        }
    }
    if (src->start == src->end) {
        hand_out_end(cinfo, src);
        return TRUE;
    }
    hand_out(src, src->buffer + src->start, src->end - src->start);
    src->start = src->end;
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
    bool short_of_data = false;  // the decoder lacked data its picture needed
};

[[noreturn]] void stop(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->escape, 1); }

// Warnings (damaged data that libjpeg reads past) are not shown. Some say that data the
// picture needed is missing: any given once the file has ended, but for the end itself
// (and the closing zeros of an arithmetic-coded scan, which the decoder may leave unread);
// a scan whose data runs into the end-of-image marker, which a file cut short and closed
// again holds, and one whose header states more rows than its scans; a restart marker
// missing where the end-of-image marker stands; and an impossible arithmetic code decoded
// from the zeros past a scan's data.
void note_warning(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // a trace
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    const JpegSource* src = error->source;
    const int code = error->pub.msg_code;
    const int marker = reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker;
    const bool past_end =
        src && src->at_end && code != JWRN_JPEG_EOF && (code != JWRN_EXTRANEOUS_DATA || !src->watch_ends);
    const bool into_closing = (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) && marker == JPEG_EOI;
    const bool made_up = code == JWRN_ARITH_BAD_CODE && src && src->data_ended;
    if (past_end || into_closing || made_up) error->short_of_data = true;
}

// Whether every coefficient of a progressive picture has reached its full precision.
bool progression_complete(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode || !cinfo.coef_bits) return false;
    for (int c = 0; c < cinfo.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (cinfo.coef_bits[c][k] != 0) return false;
    return true;
}

// Whether the decoder received less than the whole picture: a file cut short. A component
// no scan held has no table of its own yet (a file of one scan a component, cut between them).
bool picture_cut_short(const jpeg_decompress_struct& cinfo, const JpegError& error) {
    if (error.short_of_data) return true;
    for (int c = 0; c < cinfo.num_components; ++c)
        if (!cinfo.comp_info[c].quant_table) return true;
    return cinfo.progressive_mode && !progression_complete(cinfo);
}

// An arithmetic-coded file's scans, read into the coefficient buffers with the end of each
// scan's data watched: a scan whose decoder took past its closing bytes and added anything
// to the picture there was cut.
void read_arithmetic_scans(j_decompress_ptr cinfo, JpegSource* src, JpegError& error) {
    int status = JPEG_REACHED_SOS;  // where reading the header stopped
    for (;;) {
        src->in_scan_data = status == JPEG_REACHED_SOS || status == JPEG_ROW_COMPLETED;
        if (status == JPEG_REACHED_SOS) {
            src->data_ended = src->past_closing = false;
            take_back_unread(src);
        }
        status = jpeg_consume_input(cinfo);
        if (status == JPEG_SCAN_COMPLETED && src->tail->taken) {
            if (scan_tail_adds(cinfo, *src->arrays, *src->tail)) error.short_of_data = true;
            free_scan_tail(*src->tail);
        }
        if (status == JPEG_REACHED_EOI || status == JPEG_SUSPENDED) return;
    }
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
               SDL_Surface*& made, CoefficientArrays& arrays, ScanTail& tail) {
    if (setjmp(error.escape)) {
        const Sint64 size = SDL_GetIOSize(io);
        if ((error.source && error.source->at_end) ||
            (size >= 0 && jpeg_segments_cut(StreamBytes(io), static_cast<uint64_t>(size)))) {
            SDL_SetError("%s", kCutShort);
        } else if (error.pub.msg_code == JERR_NO_BACKING_STORE) {
            SDL_SetError("JPEG image of %u x %u pixels %s needs more memory to decode than an image may take "
                         "(%" SDL_PRIs64 " MiB)",
                         cinfo.image_width, cinfo.image_height,
                         cinfo.arith_code ? "coded arithmetically" : "in several scans", limits.pixels * 4 >> 20);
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
    src->at_end = src->watch_ends = src->in_scan_data = src->data_ended = src->past_closing = src->io_done = false;
    src->arrays = &arrays;
    src->tail = &tail;
    SDL_memset(src->zeros, 0, sizeof src->zeros);
    src->start = src->end = 0;
    cinfo.src = &src->pub;
    error.source = src;
    jpeg_read_header(&cinfo, TRUE);
    if (!texture_size_fits(limits, PixelSize{cinfo.image_width, cinfo.image_height})) return false;
    const bool cmyk = cinfo.num_components == 4;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    const int64_t pixel_bytes = int64_t{cinfo.image_width} * cinfo.image_height * 4;
    // 0 would mean no bound; a bound of 1 byte refuses any whole-picture buffer.
    cinfo.mem->max_memory_to_use = static_cast<long>(limits.pixels * 4 > pixel_bytes ? limits.pixels * 4 - pixel_bytes : 1);
    const bool arithmetic = cinfo.arith_code && !src->at_end;
    if (arithmetic) {
        cinfo.buffered_image = TRUE;
        cinfo.client_data = &arrays;
        capture_coefficient_arrays(&cinfo);
        src->watch_ends = true;
    }
    jpeg_start_decompress(&cinfo);
    made = create_decoded_surface(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                                  SDL_PIXELFORMAT_BGRX32);
    if (!made) return false;
    if (arithmetic) {
        read_arithmetic_scans(&cinfo, src, error);
        jpeg_start_output(&cinfo, cinfo.input_scan_number);
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = static_cast<uint8_t*>(made->pixels) + static_cast<size_t>(cinfo.output_scanline) * made->pitch;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk) cmyk_to_bgrx(row, cinfo.output_width, inverted);
    }
    if (arithmetic) jpeg_finish_output(&cinfo);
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
    CoefficientArrays arrays{};
    ScanTail tail{};
    const bool decoded = read_jpeg(cinfo, error, io, limits, made, arrays, tail);
    free_scan_tail(tail);
    jpeg_destroy_decompress(&cinfo);
    if (decoded) return made;
    SDL_DestroySurface(made);
    return nullptr;
}

}  // namespace zvb
