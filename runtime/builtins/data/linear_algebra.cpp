// Decompositions and Fourier transforms, computed by Eigen (Dense and the FFT module
// with its default backend); this file is the glue between zvBasic values and Eigen's
// matrices.
//
// Reading. A matrix argument becomes a dense matrix of doubles: an ARRAY of rows gives
// rows x (length of the first row) with short rows padded with 0.0, cells beyond
// ignored and non-array rows all zero; an ARRAY of non-arrays is one column; any other
// value is 0 x 0. A vector for the transforms gives one complex number per element: an
// [re, im] array (missing parts 0.0) or a number as the real part. Non-numbers read
// as 0.0 and never fail.
//
// Results are new arrays of FLOAT64: matrices as arrays of rows, complex numbers as
// [re, im] pairs, decompositions as maps with keys in a fixed order.
//
// Policy for empty input, which Eigen's routines leave unsettled: the transforms of an
// empty vector give an empty ARRAY; EIG of a 0 x 0 matrix gives empty EIGENVALUES and
// EIGENVECTORS; QR and SVD of a matrix with no rows or no columns give their factors
// at the right shapes (Q the identity, R, U and V rows of no cells, S empty), without
// calling Eigen.
//
// Eigen's inverse transform already scales by 1/N, so IFFT scales nothing itself. A
// single sample is its own transform either way, and is not handed to Eigen, whose
// default backend fails on a length of 1.
#include "builtins/data/linear_algebra.h"

#include <Eigen/Dense>
#include <complex>
#include <stdexcept>
#include <unsupported/Eigen/FFT>

#include "builtins/data/array_common.h"
#include "engine/builtin_registration.h"

namespace zvb {

namespace {

using Complex = std::complex<double>;

Eigen::MatrixXd to_dense_matrix(const Value& v) {
    const auto& rows = value_as_array(v)->items;
    const auto r = static_cast<Eigen::Index>(rows.size());
    if (rows.empty()) return Eigen::MatrixXd(0, 0);
    if (rows[0].type != ValueType::ARRAY) {
        Eigen::MatrixXd m(r, 1);
        for (Eigen::Index i = 0; i < r; ++i) m(i, 0) = value_to_double(rows[static_cast<size_t>(i)]);
        return m;
    }
    const auto c = static_cast<Eigen::Index>(value_as_array(rows[0])->items.size());
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(r, c);
    for (Eigen::Index i = 0; i < r; ++i) {
        const auto& cells = value_as_array(rows[static_cast<size_t>(i)])->items;
        const auto n = std::min<Eigen::Index>(c, static_cast<Eigen::Index>(cells.size()));
        for (Eigen::Index k = 0; k < n; ++k) m(i, k) = value_to_double(cells[static_cast<size_t>(k)]);
    }
    return m;
}

std::vector<Complex> to_complex_vector(const Value& v) {
    std::vector<Complex> out;
    for (const Value& e : value_as_array(v)->items) {
        if (e.type == ValueType::ARRAY) {
            const auto& parts = value_as_array(e)->items;
            out.emplace_back(parts.size() > 0 ? value_to_double(parts[0]) : 0.0,
                             parts.size() > 1 ? value_to_double(parts[1]) : 0.0);
        } else {
            out.emplace_back(value_to_double(e), 0.0);
        }
    }
    return out;
}

Value matrix_to_value(const Eigen::MatrixXd& m) {
    std::vector<Value> rows;
    rows.reserve(static_cast<size_t>(m.rows()));
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        std::vector<Value> row;
        row.reserve(static_cast<size_t>(m.cols()));
        for (Eigen::Index j = 0; j < m.cols(); ++j) row.push_back(value_from_double(m(i, j)));
        rows.push_back(value_new_array(std::move(row)));
    }
    return value_new_array(std::move(rows));
}

Value vector_to_value(const Eigen::VectorXd& v) {
    std::vector<Value> out;
    out.reserve(static_cast<size_t>(v.size()));
    for (Eigen::Index i = 0; i < v.size(); ++i) out.push_back(value_from_double(v(i)));
    return value_new_array(std::move(out));
}

Value complex_to_value(const Complex& z) { return value_new_array({value_from_double(z.real()), value_from_double(z.imag())}); }

// One column: a flat array of pairs; otherwise rows of pairs.
Value complex_matrix_to_value(const Eigen::MatrixXcd& m) {
    std::vector<Value> out;
    if (m.cols() == 1) {
        for (Eigen::Index i = 0; i < m.rows(); ++i) out.push_back(complex_to_value(m(i, 0)));
        return value_new_array(std::move(out));
    }
    for (Eigen::Index i = 0; i < m.rows(); ++i) {
        std::vector<Value> row;
        for (Eigen::Index j = 0; j < m.cols(); ++j) row.push_back(complex_to_value(m(i, j)));
        out.push_back(value_new_array(std::move(row)));
    }
    return value_new_array(std::move(out));
}

Value map_of(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value map = value_new_object();
    for (const auto& [key, value] : entries) object_set(writable_map(map), key, value);
    return map;
}

Value det_body(VM&, Args a) {
    const Eigen::MatrixXd m = to_dense_matrix(a[0]);
    if (m.rows() != m.cols()) throw std::runtime_error("DET: matrix must be square");
    if (m.rows() == 0) return value_from_double(1.0);
    return value_from_double(Eigen::PartialPivLU<Eigen::MatrixXd>(m).determinant());
}

Value eig_body(VM&, Args a) {
    const Eigen::MatrixXd m = to_dense_matrix(a[0]);
    if (m.rows() != m.cols()) throw std::runtime_error("EIG: matrix must be square");
    if (m.rows() == 0) return map_of({{"EIGENVALUES", value_new_array()}, {"EIGENVECTORS", value_new_array()}});
    Eigen::EigenSolver<Eigen::MatrixXd> solver(m, true);
    if (solver.info() != Eigen::Success) throw std::runtime_error("EIG: failed to converge");
    return map_of({{"EIGENVALUES", complex_matrix_to_value(solver.eigenvalues())},
                   {"EIGENVECTORS", complex_matrix_to_value(solver.eigenvectors())}});
}

Value qr_body(VM&, Args a) {
    const Eigen::MatrixXd m = to_dense_matrix(a[0]);
    if (m.rows() == 0 || m.cols() == 0)
        return map_of({{"Q", matrix_to_value(Eigen::MatrixXd::Identity(m.rows(), m.rows()))},
                       {"R", matrix_to_value(Eigen::MatrixXd::Zero(m.rows(), m.cols()))}});
    Eigen::HouseholderQR<Eigen::MatrixXd> qr(m);
    Eigen::MatrixXd q = qr.householderQ() * Eigen::MatrixXd::Identity(m.rows(), m.rows());
    Eigen::MatrixXd r = qr.matrixQR().triangularView<Eigen::Upper>();
    return map_of({{"Q", matrix_to_value(q)}, {"R", matrix_to_value(r)}});
}

Value svd_body(VM&, Args a) {
    const Eigen::MatrixXd m = to_dense_matrix(a[0]);
    if (m.rows() == 0 || m.cols() == 0)
        return map_of({{"U", matrix_to_value(Eigen::MatrixXd(m.rows(), 0))},
                       {"S", value_new_array()},
                       {"V", matrix_to_value(Eigen::MatrixXd(m.cols(), 0))}});
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(m, Eigen::ComputeThinU | Eigen::ComputeThinV);
    return map_of({{"U", matrix_to_value(svd.matrixU())},
                   {"S", vector_to_value(svd.singularValues())},
                   {"V", matrix_to_value(svd.matrixV())}});
}

// FFT (Inverse false) and IFFT (Inverse true): the full spectrum of any length.
template <bool Inverse>
Value fft_body(VM&, Args a) {
    const std::vector<Complex> in = to_complex_vector(a[0]);
    if (in.empty()) return value_new_array();
    std::vector<Complex> out;
    Eigen::FFT<double> fft;
    if (in.size() == 1)
        out = in;  // both transforms of one sample are that sample; kissfft cannot plan N = 1
    else if (Inverse)
        fft.inv(out, in);  // scaled by 1/N already
    else
        fft.fwd(out, in);
    std::vector<Value> pairs;
    pairs.reserve(out.size());
    for (const Complex& z : out) pairs.push_back(complex_to_value(z));
    return value_new_array(std::move(pairs));
}

constexpr BuiltinRow kRows[] = {
    {"SVD", 1, 1, svd_body},   {"QR", 1, 1, qr_body},           {"DET", 1, 1, det_body},
    {"EIG", 1, 1, eig_body},   {"FFT", 1, 1, fft_body<false>}, {"IFFT", 1, 1, fft_body<true>},
};

}  // namespace

BuiltinFamily linalg_builtins() { return family_of(kRows); }

void register_linalg_builtins(VM& vm) {
    for (const BuiltinRow& row : kRows) register_row(vm, row);
}

}  // namespace zvb
