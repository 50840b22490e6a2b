// The tails of arithmetic-coded JPEG scans (see jpeg_scan_tails.h): the coefficient
// arrays found through the decoder's memory manager, a copy of the row a scan's decoder
// was in when it passed the closing bytes, and the test of what it decoded after.
#include "graphics/jpeg_scan_tails.h"

#include <SDL3/SDL.h>

#include <cstdlib>

namespace zvb {

namespace {

// The place in a block, in rows of 8, of each coefficient in the zigzag order scans code them.
constexpr int kNatural[DCTSIZE2] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

jvirt_barray_ptr note_coefficient_array(j_common_ptr cinfo, int pool, boolean pre_zero, JDIMENSION blocks_per_row,
                                        JDIMENSION rows, JDIMENSION most_rows) {
    auto* arrays = static_cast<CoefficientArrays*>(cinfo->client_data);
    jvirt_barray_ptr made = arrays->request(cinfo, pool, pre_zero, blocks_per_row, rows, most_rows);
    // The coefficient controller asks for one array per component, in their order.
    if (arrays->count < MAX_COMPONENTS) {
        arrays->array[arrays->count] = made;
        arrays->blocks_per_row[arrays->count] = blocks_per_row;
        arrays->rows[arrays->count] = rows;
        ++arrays->count;
    }
    return made;
}

// What a scan codes of a block: a sequential scan all of it; a progressive one the DC value
// at a precision (first), one bit of it (refining), or a band of AC coefficients likewise.
struct ScanCode {
    bool dc;            // the scan decodes differences of the DC value (shifted right by al)
    int from, to, al;   // its band of coefficients in zigzag order (none: from > to)
    bool refines;       // each coefficient of the band gains bit al of its magnitude
    bool dc_bit;        // it refines the DC value's bit al
};

ScanCode code_of(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.progressive_mode) return {true, 1, DCTSIZE2 - 1, 0, false, false};
    if (cinfo.Ss == 0) return cinfo.Ah == 0 ? ScanCode{true, 1, 0, cinfo.Al, false, false}
                                            : ScanCode{false, 1, 0, cinfo.Al, false, true};
    return {false, cinfo.Ss, cinfo.Se, cinfo.Al, cinfo.Ah != 0, false};
}

// The part of a coefficient of the band the scan decides.
int band_part(const ScanCode& code, JCOEF c) {
    const int magnitude = std::abs(c) >> code.al;
    return code.refines ? magnitude & 1 : magnitude;
}

// Whether the block holds something the scan decoded: a DC value other than the one before
// it, or a part of its band (or refined DC bit) other than it had. `before` is the block as
// it was when the tail was taken (its DC value then too), or null for a block the scan had
// not reached, whose band was empty before the scan.
bool adds(const ScanCode& code, const JCOEF* now, const JCOEF* before, int previous_dc) {
    if (code.dc) {
        const int dc = now[0] >> code.al;
        if ((!before || dc != before[0] >> code.al) && dc != previous_dc) return true;
    }
    if (code.dc_bit && ((now[0] >> code.al) & 1) != (before ? (before[0] >> code.al) & 1 : 0)) return true;
    for (int k = code.from; k <= code.to; ++k) {
        const int at = kNatural[k];
        if (band_part(code, now[at]) != (before ? band_part(code, before[at]) : 0)) return true;
    }
    return false;
}

JBLOCKROW block_row(j_decompress_ptr cinfo, jvirt_barray_ptr array, JDIMENSION row) {
    return cinfo->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(cinfo), array, row, 1, FALSE)[0];
}

}  // namespace

void capture_coefficient_arrays(j_decompress_ptr cinfo) {
    auto* arrays = static_cast<CoefficientArrays*>(cinfo->client_data);
    arrays->request = cinfo->mem->request_virt_barray;
    cinfo->mem->request_virt_barray = note_coefficient_array;
}

bool take_scan_tail(j_decompress_ptr cinfo, const CoefficientArrays& arrays, ScanTail& tail) {
    free_scan_tail(tail);
    tail.row = cinfo->input_iMCU_row;
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        const jpeg_component_info* comp = cinfo->cur_comp_info[i];
        const int ci = comp->component_index;
        if (ci >= arrays.count) return false;
        // An iMCU row holds v_samp_factor rows of a component's blocks, in a scan of it
        // alone as in one of several.
        const JDIMENSION first = tail.row * comp->v_samp_factor;
        const JDIMENSION rows =
            first >= arrays.rows[ci] ? 0 : SDL_min(JDIMENSION(comp->v_samp_factor), arrays.rows[ci] - first);
        const size_t row_blocks = arrays.blocks_per_row[ci];
        tail.copy[i] = static_cast<JBLOCK*>(SDL_malloc(sizeof(JBLOCK) * row_blocks * (rows ? rows : 1)));
        if (!tail.copy[i]) return false;
        tail.copy_rows[i] = rows;
        for (JDIMENSION r = 0; r < rows; ++r)
            SDL_memcpy(tail.copy[i] + r * row_blocks, block_row(cinfo, arrays.array[ci], first + r),
                       sizeof(JBLOCK) * row_blocks);
    }
    tail.taken = true;
    return true;
}

bool scan_tail_adds(j_decompress_ptr cinfo, const CoefficientArrays& arrays, const ScanTail& tail) {
    const ScanCode code = code_of(*cinfo);
    const int comps = cinfo->comps_in_scan;
    int previous_dc[MAX_COMPS_IN_SCAN] = {};
    JDIMENSION mcu = 0;  // in the scan's order, for its restart intervals
    for (JDIMENSION mcu_row = 0; mcu_row < cinfo->MCU_rows_in_scan; ++mcu_row)
        for (JDIMENSION mcu_col = 0; mcu_col < cinfo->MCUs_per_row; ++mcu_col, ++mcu) {
            // Each interval predicts its DC values afresh.
            if (cinfo->restart_interval && mcu % cinfo->restart_interval == 0)
                for (int& dc : previous_dc) dc = 0;
            for (int i = 0; i < comps; ++i) {
                const jpeg_component_info* comp = cinfo->cur_comp_info[i];
                const int ci = comp->component_index;
                if (ci >= arrays.count) return true;
                // In a scan of one component an MCU is one block.
                const int high = comps > 1 ? comp->MCU_height : 1, wide = comps > 1 ? comp->MCU_width : 1;
                for (int yy = 0; yy < high; ++yy)
                    for (int xx = 0; xx < wide; ++xx) {
                        const JDIMENSION y = mcu_row * high + yy, x = mcu_col * wide + xx;
                        if (y >= arrays.rows[ci] || x >= arrays.blocks_per_row[ci]) continue;
                        const JCOEF* now = block_row(cinfo, arrays.array[ci], y)[x];
                        const JDIMENSION row = y / comp->v_samp_factor;
                        if (row >= tail.row) {
                            const JCOEF* before = nullptr;
                            if (row == tail.row) {
                                const JDIMENSION r = y - tail.row * comp->v_samp_factor;
                                if (r >= tail.copy_rows[i]) continue;
                                before = tail.copy[i][r * arrays.blocks_per_row[ci] + x];
                            }
                            if (adds(code, now, before, previous_dc[i])) return true;
                        }
                        previous_dc[i] = now[0] >> code.al;
                    }
            }
        }
    return false;
}

void free_scan_tail(ScanTail& tail) {
    for (JBLOCK*& copy : tail.copy) {
        SDL_free(copy);
        copy = nullptr;
    }
    tail.taken = false;
}

}  // namespace zvb
