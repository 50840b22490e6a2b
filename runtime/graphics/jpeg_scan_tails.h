// The tails of arithmetic-coded JPEG scans. An arithmetic coder leaves unwritten the run
// of zero bytes that closes a scan's data, and its decoder reads zeros in their place once
// the data ends (at the next marker or the end of the file), so the data of a scan cut
// short reads on as a whole one does: its decoder makes up the rest of the scan from
// zeros, which no warning marks. What tells them apart is what those zeros decode to: a
// coder leaves unwritten only what needs no bits, the last few bytes of its closing and
// runs of the symbols it expects most, which in a whole file carry the empty blocks of a
// flat area and in the rest of a cut one the lower part of the picture made up.
//
// So a scan is whole when its decoder, past the first kClosingBytes of zeros, adds nothing
// to the picture: every block it decodes from there on is empty in what the scan codes (no
// coefficient, a DC value equal to the one before, no bit of refinement). The decoder is
// run in buffered-image mode, which keeps every coefficient, through a source that hands
// it the zeros itself and so sees when it asks for more than the closing; the coefficient
// arrays are found through the decoder's own request for them. The limit of the rule: a
// file cut within the bytes that decode to its last blocks, or one whose missing part would
// decode to nothing at all, loads as whole, and a whole file whose closing run carries
// content (a gradient refined smoothly to its end) is refused as cut.
//
// libjpeg leaves a failing read by longjmp, which these functions may be passed through,
// so they hold nothing with a destructor, and what they allocate is given back by
// free_scan_tail whatever happened.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

namespace zvb {

// The zero bytes a whole scan's decoder may take past its data for the last symbols: the
// arithmetic coder's two final bytes, left unwritten when they are zero, and the two its
// decoder reads ahead.
constexpr int kClosingBytes = 4;

// The coefficient arrays of a decoding in buffered-image mode, one per component.
struct CoefficientArrays {
    jvirt_barray_ptr array[MAX_COMPONENTS];
    JDIMENSION blocks_per_row[MAX_COMPONENTS], rows[MAX_COMPONENTS];
    int count;
    jvirt_barray_ptr (*request)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION, JDIMENSION);
};

// Has the decoder's requests for coefficient arrays noted in `arrays` (cinfo->client_data
// must point at it before the decompression starts).
void capture_coefficient_arrays(j_decompress_ptr cinfo);

// A scan whose decoder asked for more than the closing bytes past its data: its shape, the
// iMCU row it was decoding then and a copy of that row's blocks as they were.
struct ScanTail {
    bool taken;
    JDIMENSION row;
    JBLOCK* copy[MAX_COMPS_IN_SCAN];  // the row's blocks, rows of blocks_per_row
    JDIMENSION copy_rows[MAX_COMPS_IN_SCAN];
};

// Notes the scan the decoder is in, now that it asks for more than the closing bytes past
// its data. False, with nothing noted, when the copy cannot be allocated.
bool take_scan_tail(j_decompress_ptr cinfo, const CoefficientArrays& arrays, ScanTail& tail);

// Once the scan is decoded: whether its decoder added anything to the picture after the
// tail was taken.
bool scan_tail_adds(j_decompress_ptr cinfo, const CoefficientArrays& arrays, const ScanTail& tail);

void free_scan_tail(ScanTail& tail);

}  // namespace zvb
