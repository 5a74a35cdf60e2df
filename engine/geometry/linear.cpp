/*
 * Implements the vector and matrix helpers declared in linear.h. Each builds a fresh Vec or Mat
 * sized by its first argument's n and reads the second operand over that same count. Sums start
 * from the first product and then add the rest in index order. determinant recurses through
 * minor_of, dropping row 0 and one column per step until it reaches a 2x2, and inverse2 builds on
 * it.
 */
#include "geometry/linear.h"

#include <cmath>

namespace velmora::geometry {

Vec transform(const Vec &v, const Mat &m) {
    Vec out{v.n, {}};
    for (int i = 0; i < v.n; ++i) {
        // Component i is row i of m dotted with v; columns and rows past v.n are never read.
        float sum = v.c[0] * m.m[i][0];
        for (int k = 1; k < v.n; ++k) sum += v.c[k] * m.m[i][k];
        out.c[i] = sum;
    }
    return out;
}

Mat multiply(const Mat &a, const Mat &b) {
    Mat out{a.n, {}};
    for (int i = 0; i < a.n; ++i) {
        for (int j = 0; j < a.n; ++j) {
            float sum = a.m[i][0] * b.m[0][j];
            for (int k = 1; k < a.n; ++k) sum += a.m[i][k] * b.m[k][j];
            out.m[i][j] = sum;
        }
    }
    return out;
}

Vec multiply_components(const Vec &a, const Vec &b) {
    Vec out{a.n, {}};
    for (int i = 0; i < a.n; ++i) out.c[i] = a.c[i] * b.c[i];
    return out;
}

Vec add(const Vec &a, const Vec &b) {
    Vec out{a.n, {}};
    for (int i = 0; i < a.n; ++i) out.c[i] = a.c[i] + b.c[i];
    return out;
}

Mat add(const Mat &a, const Mat &b) {
    Mat out{a.n, {}};
    for (int i = 0; i < a.n; ++i) {
        for (int j = 0; j < a.n; ++j) out.m[i][j] = a.m[i][j] + b.m[i][j];
    }
    return out;
}

float dot(const Vec &a, const Vec &b) {
    float sum = a.c[0] * b.c[0];
    for (int i = 1; i < a.n; ++i) sum += a.c[i] * b.c[i];
    return sum;
}

// Only the first three components are read, and the result has n = 3 with a zeroed fourth slot,
// whatever the inputs' n.
Vec cross(const Vec &a, const Vec &b) {
    return Vec{3,
               {a.c[1] * b.c[2] - a.c[2] * b.c[1], a.c[2] * b.c[0] - a.c[0] * b.c[2],
                a.c[0] * b.c[1] - a.c[1] * b.c[0], 0.0f}};
}

float distance(const Vec &a, const Vec &b) {
    float sum = 0.0f;
    for (int i = 0; i < a.n; ++i) {
        const float d = a.c[i] - b.c[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

Vec normalize(const Vec &v) {
    Vec out{v.n, {}};
    bool all_zero = true;
    float sum = 0.0f;
    for (int i = 0; i < v.n; ++i) {
        if (v.c[i] != 0.0f) all_zero = false;
        sum += v.c[i] * v.c[i];
    }
    // An all-zero vector is returned as zeros instead of being divided by a zero length, which
    // would give NaN.
    if (all_zero) return out;
    const float length = std::sqrt(sum);
    for (int i = 0; i < v.n; ++i) out.c[i] = v.c[i] / length;
    return out;
}

namespace {

// The matrix without row 0 and column `column`.
Mat minor_of(const Mat &m, int column) {
    Mat out{m.n - 1, {}};
    for (int i = 1; i < m.n; ++i) {
        int jj = 0;
        for (int j = 0; j < m.n; ++j) {
            if (j == column) continue;
            out.m[i - 1][jj++] = m.m[i][j];
        }
    }
    return out;
}

}  // namespace

float determinant(const Mat &m) {
    if (m.n == 2) return m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0];
    float sum = 0.0f;
    for (int j = 0; j < m.n; ++j) {
        const float term = m.m[0][j] * determinant(minor_of(m, j));
        // Signs alternate from plus at column 0; for the 3x3 identity only j = 0 contributes, 1 ·
        // 1 = 1.
        sum = (j % 2 == 0) ? sum + term : sum - term;
    }
    return sum;
}

bool inverse2(const Mat &m, Mat &out) {
    const float det = determinant(m);
    // When false, out is left untouched.
    if (det == 0.0f) return false;
    const float r = 1.0f / det;
    // Swapped diagonal, negated off-diagonal, each times 1/det: [[2,0],[0,4]] has det 8 and gives
    // [[0.5,0],[0,0.25]].
    out = Mat{2, {{m.m[1][1] * r, -m.m[0][1] * r}, {-m.m[1][0] * r, m.m[0][0] * r}}};
    return true;
}

}  // namespace velmora::geometry
