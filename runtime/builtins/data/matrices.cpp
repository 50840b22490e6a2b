// Matrices and vectors. A vector is an ARRAY of numbers; a matrix an ARRAY of row
// ARRAYs whose column count is the length of its first row (0 when there is none).
// Elements are read with value_to_double, so non-numbers count 0.0 and never fail;
// results are new arrays of FLOAT64 (TRANSPOSE and OUTER keep the values they move).
//
// Policy of the family for ragged input: every cell a builtin reads but the input
// lacks (a row shorter than the column count, a row that is not an array, a right-hand
// side shorter than the matrix) reads as 0.0. Cells beyond the count are ignored.
//
// Numeric work happens on dense row-major copies (one vector of doubles per row for
// INVERT and SOLVE, so a row swap moves no elements). Singularity is the pivot test:
// a pivot of magnitude below 1e-15 after partial pivoting, or NaN.
#include "builtins/data/matrices.h"

#include <cmath>
#include <stdexcept>

#include "builtins/data/array_common.h"
#include "builtins/data/matrix_edits.h"

namespace zvb {

namespace {

constexpr double kPivotFloor = 1e-15;

double number_at(const std::vector<Value>& items, size_t k) {
    return k < items.size() ? value_to_double(items[k]) : 0.0;
}

// A rows x cols row-major copy of a matrix, missing cells 0.0.
struct Dense {
    size_t rows = 0, cols = 0;
    std::vector<double> cells;
    double at(size_t i, size_t j) const { return cells[i * cols + j]; }
};

Dense dense_of(const Value& m) {
    const auto& rows = value_as_array(m)->items;
    Dense d;
    d.rows = rows.size();
    d.cols = matrix_columns(rows);
    d.cells.assign(grow_length(d.rows, static_cast<int64_t>(d.cols), sizeof(double)), 0.0);
    for (size_t i = 0; i < d.rows; ++i) {
        const auto& cells = value_as_array(rows[i])->items;
        const size_t n = std::min(cells.size(), d.cols);
        double* out = d.cells.data() + i * d.cols;
        for (size_t j = 0; j < n; ++j) {
            const Value& v = cells[j];
            out[j] = v.type == ValueType::FLOAT64 ? v.d
                     : v.type == ValueType::INT64 ? static_cast<double>(v.i)
                                                  : value_to_double(v);
        }
    }
    return d;
}

int32_t checked_size(size_t n) {
    if (n > INT32_MAX) throw_vector_too_long();
    return static_cast<int32_t>(n);
}

// A new rows x cols matrix of FLOAT64 from row-major doubles.
Value matrix_value(size_t rows, size_t cols, const double* cells) {
    Value result = make_nested_array(checked_size(rows), checked_size(cols), 0.0);
    const auto& out = value_as_array(result)->items;
    for (size_t i = 0; i < rows; ++i) {
        Value* row = writable_array(out[i])->items.data();
        for (size_t j = 0; j < cols; ++j) row[j].d = cells[i * cols + j];
    }
    return result;
}

Value dot_body(VM&, Args a) {
    const auto& x = a.items(0);
    const auto& y = a.items(1);
    double sum = 0.0;
    for (size_t i = 0; i < x.size() && i < y.size(); ++i) sum += value_to_double(x[i]) * value_to_double(y[i]);
    return value_from_double(sum);
}

Value cross_body(VM&, Args a) {
    const auto& x = a.items(0);
    const auto& y = a.items(1);
    if (x.size() < 3 || y.size() < 3) throw std::runtime_error("CROSS requires 3D vectors");
    const double a0 = value_to_double(x[0]), a1 = value_to_double(x[1]), a2 = value_to_double(x[2]);
    const double b0 = value_to_double(y[0]), b1 = value_to_double(y[1]), b2 = value_to_double(y[2]);
    return value_new_array({value_from_double(a1 * b2 - a2 * b1), value_from_double(a2 * b0 - a0 * b2),
                            value_from_double(a0 * b1 - a1 * b0)});
}

// OUTER (a, b, op): the table of op(x, y). The elements are copied first, since a
// function named by op may change a or b.
Value outer_body(VM& vm, Args a) {
    const std::vector<Value> xs = a.items(0);
    const std::vector<Value> ys = a.items(1);
    const std::string op(a.str(2));
    std::vector<Value> out;
    out.reserve(xs.size());
    for (const Value& x : xs) {
        std::vector<Value> row;
        row.reserve(ys.size());
        for (const Value& y : ys) row.push_back(vm_apply_named_op(vm, op, x, y));
        out.push_back(value_new_array(std::move(row)));
    }
    return value_new_array(std::move(out));
}

// The cells [i0, i0 + TI) x [j0, j0 + TJ) of the product x * y into c (row-major,
// y.cols wide). Each cell sums its products from 0.0 in order of k, so the result
// does not depend on how the product is cut into tiles.
template <size_t TI, size_t TJ>
void product_tile(const Dense& x, const Dense& y, size_t i0, size_t j0, double* c) {
    double acc[TI][TJ] = {};
    const double* rows[TI];
    for (size_t a = 0; a < TI; ++a) rows[a] = x.cells.data() + (i0 + a) * x.cols;
    // Unrolled whole, so that the tile's cells stay in registers.
    for (size_t k = 0; k < x.cols; ++k) {
        const double* in = y.cells.data() + k * y.cols + j0;
#pragma GCC unroll 4
        for (size_t a = 0; a < TI; ++a) {
            const double s = rows[a][k];
#pragma GCC unroll 4
            for (size_t b = 0; b < TJ; ++b) acc[a][b] += s * in[b];
        }
    }
    for (size_t a = 0; a < TI; ++a)
        for (size_t b = 0; b < TJ; ++b) c[(i0 + a) * y.cols + j0 + b] = acc[a][b];
}

// The product in tiles of 4 x 4 cells held in registers (four rows of x against four
// columns of y), the last rows and columns in tiles of one.
void multiply(const Dense& x, const Dense& y, double* c) {
    constexpr size_t kTile = 4;
    const size_t rows = x.rows - x.rows % kTile, cols = y.cols - y.cols % kTile;
    for (size_t j = 0; j < cols; j += kTile)
        for (size_t i = 0; i < rows; i += kTile) product_tile<kTile, kTile>(x, y, i, j, c);
    for (size_t i = 0; i < x.rows; ++i)
        for (size_t j = i < rows ? cols : 0; j < y.cols; ++j) product_tile<1, 1>(x, y, i, j, c);
}

Value matmul_body(VM&, Args a) {
    const Dense x = dense_of(a[0]);
    const Dense y = dense_of(a[1]);
    if (x.cols != y.rows) throw std::runtime_error("MATMUL: incompatible dimensions");
    std::vector<double> c(grow_length(x.rows, static_cast<int64_t>(y.cols), sizeof(double)), 0.0);
    multiply(x, y, c.data());
    return matrix_value(x.rows, y.cols, c.data());
}

// Rows of n doubles from the first n cells of each row of A, then extra columns.
std::vector<std::vector<double>> working_rows(const std::vector<Value>& rows, size_t width) {
    const size_t n = rows.size();
    std::vector<std::vector<double>> w(n, std::vector<double>(width, 0.0));
    for (size_t i = 0; i < n; ++i) {
        const auto& cells = value_as_array(rows[i])->items;
        for (size_t j = 0; j < n; ++j) w[i][j] = number_at(cells, j);
    }
    return w;
}

// Partial pivoting on column i: the first row of strictly greatest magnitude is swapped
// up; then the pivot test.
void pivot(std::vector<std::vector<double>>& w, size_t i, const char* singular) {
    size_t best = i;
    for (size_t r = i + 1; r < w.size(); ++r)
        if (std::fabs(w[r][i]) > std::fabs(w[best][i])) best = r;
    if (best != i) std::swap(w[best], w[i]);
    if (!(std::fabs(w[i][i]) >= kPivotFloor)) throw std::runtime_error(singular);
}

// INVERT (A): Gauss-Jordan elimination on [A | I].
Value invert_body(VM&, Args a) {
    const auto& rows = a.items(0);
    const size_t n = rows.size();
    auto w = working_rows(rows, grow_length(n, 2, sizeof(double)));
    for (size_t i = 0; i < n; ++i) w[i][n + i] = 1.0;
    for (size_t i = 0; i < n; ++i) {
        pivot(w, i, "INVERT: singular matrix");
        const double r = 1.0 / w[i][i];
        for (double& x : w[i]) x *= r;
        for (size_t l = 0; l < n; ++l) {
            if (l == i) continue;
            const double f = w[l][i];
            for (size_t m = 0; m < 2 * n; ++m) w[l][m] -= f * w[i][m];
        }
    }
    std::vector<double> cells;
    cells.reserve(n * n);
    for (const auto& row : w) cells.insert(cells.end(), row.begin() + static_cast<ptrdiff_t>(n), row.end());
    return matrix_value(n, n, cells.data());
}

// SOLVE (A, b): Gaussian elimination on [A | b] and back substitution.
Value solve_body(VM&, Args a) {
    const auto& rows = a.items(0);
    const auto& rhs = a.items(1);
    const size_t n = rows.size();
    auto w = working_rows(rows, grow_length(n, 1, sizeof(double)) + 1);
    for (size_t i = 0; i < n; ++i) w[i][n] = number_at(rhs, i);
    for (size_t j = 0; j < n; ++j) {
        pivot(w, j, "SOLVE: singular matrix");
        for (size_t m = j + 1; m < n; ++m) {
            const double f = w[m][j] / w[j][j];
            for (size_t g = j; g <= n; ++g) w[m][g] -= f * w[j][g];
        }
    }
    std::vector<double> x(n, 0.0);
    for (size_t i = n; i-- > 0;) {
        x[i] = w[i][n];
        for (size_t k = i + 1; k < n; ++k) x[i] -= w[i][k] * x[k];
        x[i] /= w[i][i];
    }
    std::vector<Value> out;
    out.reserve(n);
    for (double v : x) out.push_back(value_from_double(v));
    return value_new_array(std::move(out));
}

// TRANSPOSE (A): cells move as they are; a value with no first row comes back itself.
Value transpose_body(VM&, Args a) {
    const Value& m = a[0];
    const auto& rows = value_as_array(m)->items;
    const size_t r = rows.size();
    const size_t c = matrix_columns(rows);
    if (c == 0) return m;
    Value result = make_nested_array(checked_size(c), checked_size(r), 0.0);
    const auto& out = value_as_array(result)->items;
    for (size_t i = 0; i < r; ++i) {
        const auto& cells = value_as_array(rows[i])->items;
        for (size_t j = 0; j < c && j < cells.size(); ++j) writable_array(out[j])->items[i] = cells[j];
    }
    return result;
}

// CONVOLVE (image, kernel [, wrap]): the kernel anchored at its middle (integer
// halves), not mirrored; outside cells are zero, or wrap around when asked.
Value convolve_body(VM&, Args a) {
    const Dense img = dense_of(a[0]);
    const Dense ker = dense_of(a[1]);
    const bool wrap = a.size() >= 3 && value_truthy(a[2]);
    const auto R = static_cast<int64_t>(img.rows), C = static_cast<int64_t>(img.cols);
    const auto KR = static_cast<int64_t>(ker.rows), KC = static_cast<int64_t>(ker.cols);
    std::vector<double> out(img.cells.size(), 0.0);
    for (int64_t i = 0; i < R; ++i)
        for (int64_t j = 0; j < C; ++j) {
            double sum = 0.0;
            for (int64_t u = 0; u < KR; ++u)
                for (int64_t v = 0; v < KC; ++v) {
                    int64_t p = i + u - KR / 2, q = j + v - KC / 2;
                    if (wrap) {
                        p = ((p % R) + R) % R;
                        q = ((q % C) + C) % C;
                    } else if (p < 0 || p >= R || q < 0 || q >= C) {
                        continue;
                    }
                    sum += ker.at(static_cast<size_t>(u), static_cast<size_t>(v)) *
                           img.at(static_cast<size_t>(p), static_cast<size_t>(q));
                }
            out[static_cast<size_t>(i * C + j)] = sum;
        }
    return matrix_value(img.rows, img.cols, out.data());
}

constexpr BuiltinRow kRows[] = {
    {"TRANSPOSE", 1, 1, transpose_body},
    {"MATMUL", 2, 2, matmul_body},
    {"SOLVE", 2, 2, solve_body},
    {"INVERT", 1, 1, invert_body},
    {"CONVOLVE", 2, 3, convolve_body},
    {"OUTER", 3, 3, outer_body},
    {"DOT", 2, 2, dot_body},
    {"CROSS", 2, 2, cross_body},
};

}  // namespace

BuiltinFamily matrix_builtins() { return family_of(kRows); }

}  // namespace zvb
