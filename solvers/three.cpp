// Three-by-three solvers by Cramer's rule. Each determinant is the Sarrus
// expansion ((((S1 + S2) + S3) - S4) - S5) - S6, every term multiplying its
// row-0 factor by its row-1 factor first, then by its row-2 factor.
#include "vantrel.h"

namespace {

struct Mat3 {
    double m[3][3];
};

double sarrus(const Mat3 &a) {
    const double(*m)[3] = a.m;
    const double s1 = (m[0][0] * m[1][1]) * m[2][2];
    const double s2 = (m[0][1] * m[1][2]) * m[2][0];
    const double s3 = (m[0][2] * m[1][0]) * m[2][1];
    const double s4 = (m[0][2] * m[1][1]) * m[2][0];
    const double s5 = (m[0][0] * m[1][2]) * m[2][1];
    const double s6 = (m[0][1] * m[1][0]) * m[2][2];
    return ((((s1 + s2) + s3) - s4) - s5) - s6;
}

Mat3 load(const double *matrix) {
    Mat3 a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a.m[r][c] = matrix[3 * r + c];
    return a;
}

// Sarrus expansion of A with column c replaced by b.
double numerator(const Mat3 &a, const double *rhs, int c) {
    Mat3 m = a;
    for (int r = 0; r < 3; ++r) m.m[r][c] = rhs[r];
    return sarrus(m);
}

} // namespace

extern "C" void inv3x3(const double *matrix, const double *rhs, double *solution) {
    const Mat3 a = load(matrix);
    const double d = sarrus(a);
    const double x0 = numerator(a, rhs, 0) / d;
    const double x1 = numerator(a, rhs, 1) / d;
    const double x2 = numerator(a, rhs, 2) / d;
    solution[0] = x0;
    solution[1] = x1;
    solution[2] = x2;
}

extern "C" void inv2x3(const double *matrix, const double *rhs, double *solution) {
    const Mat3 a = load(matrix);
    const double d = sarrus(a);
    const double x1 = numerator(a, rhs, 1) / d;
    const double x2 = numerator(a, rhs, 2) / d;
    solution[1] = x1;
    solution[2] = x2;
}
