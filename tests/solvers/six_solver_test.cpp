// inv36 and inv6x6: elimination with partial pivoting and back substitution,
// checked against hand-worked systems and, bit for bit, against a literal
// slow transcription of the algorithm.
#include "bits.hpp"
#include "vantrel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace {

using foundation_test::bits;
using foundation_test::same_bits;

using Solver = void (*)(double *, double *, double *);
using Mat = std::array<double, 36>;
using Vec = std::array<double, 6>;

// A solver's view after a call. rhs and matrix hold the in-place reduced forms, and solution holds
// the result.
struct System {
    Vec rhs;
    Mat matrix;
    Vec solution;
};

// Slow reference, step by step as the algorithm is stated: pivot by strictly
// greater magnitude, whole-row exchange, one division per row, +0.0 stored
// below the pivot, back substitution from the highest column down.
System reference_solve(Vec b, Mat m) {
    // Row-major accessor: element (i, j) lives at m[6i + j].
    auto M = [&](int i, int j) -> double & { return m[6 * i + j]; };
    for (int k = 0; k < 6; ++k) {
        int p = k;
        // The search starts from the diagonal and replaces it only on a strictly greater
        // magnitude. For column {1, 1, -3, 2, 3, 2}, best goes 1 → 3 at row 2, and row 4's 3 does
        // not replace it. Because fabs(NaN) compares false, a NaN below is never chosen and a NaN
        // on the diagonal is never replaced.
        double best = std::fabs(M(k, k));
        for (int i = k + 1; i < 6; ++i)
            if (std::fabs(M(i, k)) > best) {
                p = i;
                best = std::fabs(M(i, k));
            }
        if (p != k) {
            // The whole row is swapped. Entries left of k are already +0.0, so the swap moves them
            // along unchanged.
            for (int j = 0; j < 6; ++j) std::swap(M(k, j), M(p, j));
            std::swap(b[k], b[p]);
        }
        if (k < 5)
            for (int i = k + 1; i < 6; ++i) {
                // One division per row gives the multiplier, and each update forms the product
                // first and then subtracts it. Bit-for-bit agreement depends on this exact
                // sequence.
                const double f = M(i, k) / M(k, k);
                for (int j = k + 1; j < 6; ++j) {
                    const double product = f * M(k, j);
                    M(i, j) = M(i, j) - product;
                }
                // The eliminated entry is stored as +0.0 rather than computed, so the result is
                // +0.0 even when the input held -0.0.
                M(i, k) = +0.0;
                const double product = f * b[k];
                b[i] = b[i] - product;
            }
    }
    Vec x{};
    for (int i = 5; i >= 0; --i) {
        double s = b[i];
        // Subtracts terms from the highest column down; changing this order changes the rounding
        // of x.
        for (int j = 5; j >= i + 1; --j) {
            const double product = M(i, j) * x[j];
            s = s - product;
        }
        // Nothing guards a zero pivot. For a zero column, the pivot at that step stays 0, and this
        // division gives an infinity or a NaN.
        x[i] = s / M(i, i);
    }
    // Returns all three arrays so that tests can compare the reduced rhs and matrix as well as x.
    return {b, m, x};
}

// Fills the solution before each call; any slot still holding this value afterwards was never
// written.
constexpr double kSentinel = 7.25e77;

System run(Solver solve, const Vec &rhs, const Mat &matrix) {
    // Copies the inputs so the solver's in-place writes can be inspected without touching the
    // caller's arrays.
    System s{rhs, matrix, {}};
    s.solution.fill(kSentinel);
    solve(s.rhs.data(), s.matrix.data(), s.solution.data());
    return s;
}

::testing::AssertionResult zero_below_diagonal(const Mat &m) {
    // Only +0.0 has all bits zero; -0.0 has its sign bit set and fails here.
    for (int i = 1; i < 6; ++i)
        for (int j = 0; j < i; ++j)
            if (bits(m[6 * i + j]) != 0)
                return ::testing::AssertionFailure()
                       << "entry (" << i << ", " << j << ") is " << m[6 * i + j] << ", not +0.0";
    return ::testing::AssertionSuccess();
}

Mat diagonal(const Vec &d) {
    Mat m{};
    for (int i = 0; i < 6; ++i) m[6 * i + i] = d[i];
    return m;
}

std::array<double, 6> row(const Mat &m, int i) {
    std::array<double, 6> r;
    for (int j = 0; j < 6; ++j) r[j] = m[6 * i + j];
    return r;
}

// Runs each test once for each of the two entry points.
class SixSolver : public ::testing::TestWithParam<Solver> {};

TEST_P(SixSolver, IdentityLeavesEverythingAndReturnsRhs) {
    const Vec rhs{1, 2, 3, 4, 5, 6};
    const Mat identity = diagonal({1, 1, 1, 1, 1, 1});
    const System s = run(GetParam(), rhs, identity);
    EXPECT_TRUE(same_bits(rhs.data(), s.solution.data(), 6));
    EXPECT_TRUE(same_bits(rhs.data(), s.rhs.data(), 6));
    // With the identity, no exchange happens (off-diagonal zeros never exceed 1) and every
    // multiplier is 0, so the matrix comes back unchanged bit for bit.
    EXPECT_TRUE(same_bits(identity.data(), s.matrix.data(), 36));
}

TEST_P(SixSolver, NegativeDiagonalIsJudgedByMagnitude) {
    // The pivot -2 has magnitude 2 and the zeros below it never exceed that, so no exchange
    // happens and x0 = 1 / -2.
    const System s = run(GetParam(), {1, 1, 1, 1, 1, 1}, diagonal({-2, 3, 4, 5, 6, 7}));
    const Vec expected{1.0 / -2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 5.0, 1.0 / 6.0, 1.0 / 7.0};
    EXPECT_TRUE(same_bits(expected.data(), s.solution.data(), 6));
}

// Row 0 of the result is the first pivot row and is never touched after step
// 0; every row of the fixture is distinct, so it tells which row was chosen.
TEST_P(SixSolver, FirstPivotChoice) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        Vec column0;
        int chosen;
    };
    const Case cases[] = {
        {"tie with the diagonal keeps row 0", {3, 1, -3, 2, 3, 2}, 0},
        {"tie below goes to the lowest row", {1, 1, -3, 2, 3, 2}, 2},
        {"NaN below the diagonal is passed over", {1, nan, 5, 2, -4, nan}, 2},
        {"NaN on the diagonal is kept", {nan, 1, 9, 2, 3, 4}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Mat m{};
        const Vec rhs{10, 20, 30, 40, 50, 60};
        for (int i = 0; i < 6; ++i) {
            m[6 * i] = c.column0[i];
            // Columns 1..5 hold (i+1)*j, plus 20 on the diagonal, which makes every row distinct;
            // row 2 is, for example, (c, 3, 26, 9, 12, 15).
            for (int j = 1; j < 6; ++j) m[6 * i + j] = (i == j ? 20.0 : 0.0) + (i + 1) * j;
        }
        const System s = run(GetParam(), rhs, m);
        const auto expected_row = row(m, c.chosen);
        EXPECT_TRUE(same_bits(expected_row.data(), row(s.matrix, 0).data(), 6));
        // The rhs entry must travel with its row.
        EXPECT_EQ(rhs[c.chosen], s.rhs[0]);
        EXPECT_TRUE(zero_below_diagonal(s.matrix));
    }
}

TEST_P(SixSolver, ZeroColumnGivesNonFiniteAndWritesAllSix) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    for (int zero_col = 0; zero_col < 6; ++zero_col) {
        SCOPED_TRACE(zero_col);
        Mat m;
        Vec rhs;
        for (double &v : m) v = u(rng);
        for (double &v : rhs) v = u(rng);
        for (int i = 0; i < 6; ++i) m[6 * i + zero_col] = 0.0;
        const System s = run(GetParam(), rhs, m);
        // Every slot must be written even though the system is singular.
        for (int j = 0; j < 6; ++j) EXPECT_NE(bits(kSentinel), bits(s.solution[j])) << j;
        EXPECT_FALSE(std::isfinite(s.solution[zero_col]));
        const System ref = reference_solve(rhs, m);
        EXPECT_TRUE(same_bits(ref.solution.data(), s.solution.data(), 6));
        EXPECT_TRUE(zero_below_diagonal(s.matrix));
    }
}

TEST_P(SixSolver, NegativeZerosBelowTheDiagonalComeBackPositive) {
    Mat m = diagonal({4, 3, 2, 5, 6, 7});
    for (int i = 1; i < 6; ++i)
        for (int j = 0; j < i; ++j) m[6 * i + j] = -0.0;
    const System s = run(GetParam(), {1, 2, 3, 4, 5, 6}, m);
    EXPECT_TRUE(zero_below_diagonal(s.matrix));
}

TEST_P(SixSolver, NonSymmetricSystemIsReadByRows) {
    // Integer fixture with the exact solution x; its transpose maps x
    // elsewhere, so a column-major reading cannot pass.
    const Mat m{4, 1, 0, 2, -1, 3,  //
                0, 5, 2, -3, 1, 0,  //
                1, -2, 6, 0, 2, 1,  //
                3, 0, 1, 7, 0, -2,  //
                -1, 2, 0, 1, 8, 4,  //
                2, 1, -3, 0, 1, 9};
    const Vec x{1, -2, 3, -4, 5, -6};
    Vec b{}, bt{};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) b[i] += m[6 * i + j] * x[j], bt[i] += m[6 * j + i] * x[j];
    // Guards the premise that the two readings give different right-hand sides.
    ASSERT_NE(b, bt);
    const System s = run(GetParam(), b, m);
    // Compared within a tolerance, because pivoting and division round away from the exact
    // integers.
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(x[j], s.solution[j], 1e-12) << j;
}

TEST_P(SixSolver, MatchesSlowReferenceBitForBit) {
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Scaling by 2^-8 through 2^8 spreads the entry magnitudes, so pivot choices vary from trial
    // to trial.
    std::uniform_int_distribution<int> scale_exp(-8, 8);
    int exchanged = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Mat m;
        Vec rhs;
        for (double &v : m) v = std::ldexp(u(rng), scale_exp(rng));
        for (double &v : rhs) v = u(rng) * 100.0;
        if (trial % 3 == 0) // symmetric, like the refinement's normal matrix
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < i; ++j) m[6 * i + j] = m[6 * j + i];
        const System ref = reference_solve(rhs, m);
        const System s = run(GetParam(), rhs, m);
        SCOPED_TRACE(trial);
        ASSERT_TRUE(same_bits(ref.rhs.data(), s.rhs.data(), 6));
        ASSERT_TRUE(same_bits(ref.matrix.data(), s.matrix.data(), 36));
        ASSERT_TRUE(same_bits(ref.solution.data(), s.solution.data(), 6));
        ASSERT_TRUE(zero_below_diagonal(s.matrix));
        // Row 0 is final after step 0, so a changed entry at (0, 1) signals that step 0 took
        // another row.
        exchanged += bits(row(ref.matrix, 0)[1]) != bits(m[1]);
    }
    EXPECT_GT(exchanged, 100); // the fixture really exercises row exchanges
}

// Names the two instances after their entry points.
INSTANTIATE_TEST_SUITE_P(Each, SixSolver, ::testing::Values(&inv36, &inv6x6),
                         [](const auto &info) {
                             return std::string(info.param == &inv36 ? "inv36" : "inv6x6");
                         });

TEST(SixSolvers, Inv36AndInv6x6AgreeBitForBit) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int trial = 0; trial < 200; ++trial) {
        Mat m;
        Vec rhs;
        for (double &v : m) v = u(rng);
        for (double &v : rhs) v = u(rng);
        // Every tenth trial puts an infinity in column 2 of row trial % 6. Both solvers must then
        // produce identical non-finite results, down to the NaN bits.
        if (trial % 10 == 0) m[6 * (trial % 6) + 2] = std::numeric_limits<double>::infinity();
        const System a = run(&inv36, rhs, m);
        const System b = run(&inv6x6, rhs, m);
        SCOPED_TRACE(trial);
        ASSERT_TRUE(same_bits(a.rhs.data(), b.rhs.data(), 6));
        ASSERT_TRUE(same_bits(a.matrix.data(), b.matrix.data(), 36));
        ASSERT_TRUE(same_bits(a.solution.data(), b.solution.data(), 6));
    }
}

} // namespace
