// JPEG files through libjpeg (libjpeg-turbo), read through the stream. A file that ends
// before its picture does is refused as cut short, and one a marker breaks into as damaged,
// so a program can tell a file half written or damaged from a whole one.
//
// Whole is what the decoder received: every colour component in a scan, every scan's data
// to its end, and for a progressive file the whole progression (every coefficient of every
// component at its full precision). A file that ends in its headers, in a scan's data or
// between its scans, or whose data runs into its end-of-image marker before the picture is
// whole (a file cut and closed again, or whose header states more rows than it holds), or
// that fails in a marker segment running past its end (cut inside a header, closed again or
// not), is cut short. A file whose pixels are all there but whose end-of-image marker is
// missing loads (libjpeg reads past no data it needs; for arithmetic coding see below).
//
// A scan coded with Huffman codes tells where its data ran out: libjpeg warns when it needs
// bits past it; a marker it meets there other than the end of the image, or a restart
// marker out of its place, broke into the data. An arithmetic-coded scan does not: its coder
// leaves unwritten the zeros that close a scan's data, and its decoder reads zeros past
// whatever marker ends the data, as the standard has it, so a scan cut short reads on as a
// whole one. What gives such a file away is what follows: a marker that broke into a scan
// leaves the rest of the scan's data behind it, where the next marker should stand. So bytes
// found after a marker that followed a scan's data, before the next marker, mean a marker
// broke in (for either coding; bytes before the first marker after a scan are padding, which
// libjpeg skips). And where the file ends while an arithmetic-coded scan's decoder still
// reads, no marker ends its data: the file is cut short, however little the decoder asked
// for past its end (a progressive file cut right after its last scan's header read that
// scan from zeros and loaded with two thirds of its pixels wrong). So such a file lacking
// only its end-of-image marker loads only where the decoder read nothing past its data. The
// limit: an arithmetic-coded file cut in its last scan and closed again with an end-of-image
// marker is as valid a file as a whole one, its last rows decoded from zeros (the reference
// decoder reads it without a warning), and loads; so does one whose header states more rows
// than its last scan holds. Any other damage libjpeg reads past with a warning loads.
//
// The frame header's size is checked against the limits before any pixel is allocated (the
// image-size reader takes the same header), and the decoder's own buffers are held to the
// budget of an image: a progressive or multi-scan file keeps every coefficient of the picture
// while it reads its scans (2 bytes a sample), and those with the pixels may take no more than
// the limits allow an image's pixels, so such a file near the largest size is refused where it
// would pass the budget. A file of one scan decodes a row of blocks at a time, in any coding.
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

namespace zvb {

namespace {

struct JpegSource {
    jpeg_source_mgr pub;
    SDL_IOStream* io;
    bool arithmetic;    // the file's scans are coded arithmetically
    bool at_end;        // the file has ended: libjpeg reads an end-of-image marker in its place
    bool ended_in_scan;  // it ended while an arithmetic-coded scan's decoder read its data
    JOCTET buffer[4096];
};

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

void hand_out(JpegSource* src, const JOCTET* bytes, size_t n) {
    src->pub.next_input_byte = bytes;
    src->pub.bytes_in_buffer = n;
}

// Whether the decoder is in a scan's data: a scan has begun (it sets the rows of blocks
// there are) and not every row of it is decoded.
bool in_scan_data(j_decompress_ptr cinfo) { return cinfo->input_iMCU_row < cinfo->total_iMCU_rows; }

// At the end of the file libjpeg is given an end-of-image marker, which ends its reading
// of the picture; whether the picture was whole by then is told afterwards.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    const size_t read = src->at_end ? 0 : SDL_ReadIO(src->io, src->buffer, sizeof src->buffer);
    if (read > 0) {
        hand_out(src, src->buffer, read);
        return TRUE;
    }
    if (src->arithmetic && !src->at_end && in_scan_data(cinfo)) src->ended_in_scan = true;
    src->at_end = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    hand_out(src, src->buffer, 2);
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
    bool broken_into = false;    // a marker broke into the data of a scan
    bool scans_begun = false;    // the first scan's header has been read
    bool data_open = false;      // a scan's data (or a restart interval's) is read, and no marker after it yet
};

[[noreturn]] void stop(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->escape, 1); }

// The scan's data ran out at the marker: a file cut and closed again at its end-of-image
// marker, and a marker breaking into the data at any other.
void note_data_ended_at(JpegError& error, int marker) {
    (marker == JPEG_EOI ? error.short_of_data : error.broken_into) = true;
}

// Messages are not shown. Traces follow the markers as libjpeg reads them, to know whether a
// scan's data is read or a marker after it. Warnings (damaged data that libjpeg reads past)
// that say data the picture needed is missing: any given once the file has ended, but for the
// end itself and bytes before it that are no marker; the Huffman decoder needing bits past a
// marker, and a restart marker missing where another marker stands; an impossible arithmetic
// code decoded from the zeros past a marker; bytes after a marker that followed a scan's data.
void note_message(j_common_ptr cinfo, int level) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    const int code = error->pub.msg_code;
    if (level >= 0) {
        if (code == JTRC_SOS_PARAMS || code == JTRC_RST) {
            error->scans_begun = error->data_open = true;
        } else if (error->scans_begun) {
            error->data_open = false;
        }
        return;
    }
    const JpegSource* src = error->source;
    const int marker = reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker;
    if (src && src->at_end) {
        if (code != JWRN_JPEG_EOF && code != JWRN_EXTRANEOUS_DATA) error->short_of_data = true;
        return;
    }
    switch (code) {
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
            note_data_ended_at(*error, marker);
            break;
        case JWRN_ARITH_BAD_CODE:
            if (marker != 0) note_data_ended_at(*error, marker);
            break;
        case JWRN_EXTRANEOUS_DATA:
            if (error->scans_begun && !error->data_open) error->broken_into = true;
            break;
        default:
            break;
    }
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
    if (error.short_of_data || (error.source && error.source->ended_in_scan)) return true;
    for (int c = 0; c < cinfo.num_components; ++c)
        if (!cinfo.comp_info[c].quant_table) return true;
    return cinfo.progressive_mode && !progression_complete(cinfo);
}

constexpr const char* kCutShort = "JPEG file is cut short (it ends before its picture does)";
constexpr const char* kBrokenInto = "JPEG file is damaged (a marker breaks into the data of a scan)";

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
        const Sint64 size = SDL_GetIOSize(io);
        if (error.broken_into) {
            SDL_SetError("%s", kBrokenInto);
        } else if ((error.source && error.source->at_end) ||
                   (size >= 0 && jpeg_segments_cut(StreamBytes(io), static_cast<uint64_t>(size)))) {
            SDL_SetError("%s", kCutShort);
        } else if (error.pub.msg_code == JERR_NO_BACKING_STORE) {
            SDL_SetError("JPEG image of %u x %u pixels in several scans needs more memory to decode than an image may "
                         "take (%" SDL_PRIs64 " MiB)",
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
    src->arithmetic = src->at_end = src->ended_in_scan = false;
    cinfo.src = &src->pub;
    error.source = src;
    jpeg_read_header(&cinfo, TRUE);
    if (!texture_size_fits(limits, PixelSize{cinfo.image_width, cinfo.image_height})) return false;
    src->arithmetic = cinfo.arith_code;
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
    // On to the end of the image (a file of several scans is read whole already): a marker
    // that broke into the data of a file's only scan shows in what follows it.
    for (int status = JPEG_ROW_COMPLETED; status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED;)
        status = jpeg_consume_input(&cinfo);
    if (error.broken_into || picture_cut_short(cinfo, error)) {
        SDL_SetError("%s", error.broken_into ? kBrokenInto : kCutShort);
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
    error.pub.emit_message = note_message;
    SDL_Surface* made = nullptr;
    const bool decoded = read_jpeg(cinfo, error, io, limits, made);
    jpeg_destroy_decompress(&cinfo);
    if (decoded) return made;
    SDL_DestroySurface(made);
    return nullptr;
}

}  // namespace zvb
