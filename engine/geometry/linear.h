#pragma once
// Small fixed-size linear algebra in single precision: vectors of two to four components
// and square matrices of two to four rows, row-major (m[i][j] is row i, column j).
// Products are summed in index order, so results round the same way every time.
namespace velmora::geometry {

struct Vec {
    int n;  // 2, 3 or 4
    float c[4];
};

struct Mat {
    int n;  // 2, 3 or 4
    float m[4][4];
};

// The vector transformed by the matrix: component i is the dot product of v with row i.
Vec transform(const Vec &v, const Mat &m);

// The ordinary matrix product a·b.
Mat multiply(const Mat &a, const Mat &b);

Vec multiply_components(const Vec &a, const Vec &b);
Vec add(const Vec &a, const Vec &b);
Mat add(const Mat &a, const Mat &b);

float dot(const Vec &a, const Vec &b);
// Three-component cross product.
Vec cross(const Vec &a, const Vec &b);
float distance(const Vec &a, const Vec &b);
// The unit vector in v's direction; a vector of zeros stays zeros.
Vec normalize(const Vec &v);

// Laplace expansion along row 0 for 3x3 and 4x4.
float determinant(const Mat &m);

// The inverse of a 2x2 matrix; false when its determinant is 0.
bool inverse2(const Mat &m, Mat &out);

}  // namespace velmora::geometry
