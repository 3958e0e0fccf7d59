// Fixed-size vectors and matrices, 3 x 3 inverses, square matrices and
// symmetric 2 x 2 eigenvalues.
#include "math/FixedSizeMatrix.h"
#include "math/LinearAlgebra.h"
#include "math/SquareRealMatrix.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <utility>

using namespace Image;

TEST(FixedSizeVectorTest, SizesArithmeticAndErrors)
{
    EXPECT_THROW(CFixedSizeVector(0), BObj::CInternalError);
    const CFixedSizeVector one(1);
    ASSERT_EQ(one.Size(), 1);
    EXPECT_EQ(one[0], 0.0);

    CFixedSizeVector a(3);
    a[0] = 1;
    a[1] = 2;
    a[2] = 3;
    CFixedSizeVector b(a);
    b += a;
    b /= 4;
    EXPECT_EQ(b[0], 0.5);
    EXPECT_EQ(b[2], 1.5);
    EXPECT_EQ(a[2], 3.0) << "the copy owns its elements";
    const auto& self = b;
    b = self;
    EXPECT_EQ(b.Size(), 3);
    EXPECT_EQ(b.GetArray()[1], 1.0);
    b.SetZero();
    EXPECT_EQ(b[1], 0.0);

    CFixedSizeVector c(4);
    EXPECT_THROW(c += a, BObj::CInternalError);
    EXPECT_THROW(c /= 0.0, BObj::CInternalError);
    EXPECT_THROW(c /= -0.0, BObj::CInternalError);
    EXPECT_THROW(c[4], BObj::CInternalError);
}

TEST(FixedSizeMatrixTest, RowsMovesAndErrors)
{
    EXPECT_THROW(CFixedSizeMatrix(3, 0), BObj::CInternalError);
    EXPECT_THROW(CFixedSizeMatrix(0, 3), BObj::CInternalError);

    CFixedSizeMatrix m(3, 2);
    EXPECT_EQ(m.GetWidth(), 3);
    m(1, 2) = 5;
    EXPECT_EQ(m.GetRow(1)[2], 5.0);
    CFixedSizeVector row(3);
    row[0] = 7;
    m.SetRow(0, row);
    EXPECT_EQ(m(0, 0), 7.0);
    EXPECT_THROW(m.SetRow(0, CFixedSizeVector(2)), BObj::CInternalError);

    CFixedSizeMatrix target(1, 1);
    target = std::move(m);
    EXPECT_EQ(target.GetWidth(), 3);
    EXPECT_EQ(target(1, 2), 5.0);
    EXPECT_THROW(m.GetWidth(), BObj::CInternalError); // moved from: no rows
    EXPECT_THROW(m.SetRow(0, row), BObj::CInternalError);
    CFixedSizeMatrix& self = target;
    target = std::move(self);
    EXPECT_EQ(target(0, 0), 7.0);
}

TEST(LinearAlgebraTest, Invert3x3)
{
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_FALSE(LinearAlgebra::IsSingular3x3(identity));
    const auto inverseIdentity = LinearAlgebra::Invert3x3(identity);
    for(int i = 0; i < 9; i++) {
        EXPECT_EQ(inverseIdentity[i], identity[i]);
    }

    const double m[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
    const auto inv = LinearAlgebra::Invert3x3(m);
    for(int r = 0; r < 3; r++) {
        for(int c = 0; c < 3; c++) {
            double sum = 0;
            for(int k = 0; k < 3; k++) {
                sum += m[3 * r + k] * inv[3 * k + c];
            }
            EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12);
        }
    }

    const double nearlySingular[9] = {1e-17, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_TRUE(LinearAlgebra::IsSingular3x3(nearlySingular));
    EXPECT_THROW(LinearAlgebra::Invert3x3(nearlySingular), BObj::CInternalError);
}

TEST(LinearAlgebraTest, IntegerCrossProductDoesNotOverflow)
{
    EXPECT_EQ(Zentrope::Geometry::CrossProduct({2, 3}, {5, 7}), -1);
    EXPECT_EQ(Zentrope::Geometry::CrossProduct({INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}),
        static_cast<BObj::INT64>(INT_MAX) * INT_MAX - static_cast<BObj::INT64>(INT_MIN) * INT_MIN);
}

TEST(SquareRealMatrixTest, ResetAndEigenvalues)
{
    CSquareRealMatrix m;
    m.Reset(2);
    m[0] = 5;
    m.Reset(3);
    ASSERT_EQ(m.GetOrder(), 3);
    for(int i = 0; i < 9; i++) {
        EXPECT_EQ(m[i], 0.0);
    }
    EXPECT_THROW(m[9], BObj::CInternalError);
    EXPECT_THROW(m.Reset(0), BObj::CInternalError);

    struct CCase {
        double a, b, c, d;
        double low, high;
    };
    const CCase cases[] = {
        {2, 0, 0, 1, 1, 2},
        {1, 0.5, 0.5, 1, 0.5, 1.5},
        {1, 1, 1, 1, 0, 2},
    };
    BObj::CArray<double> values;
    values.Add(42.0);
    for(const CCase& c : cases) {
        m.Reset(2);
        m[0] = c.a;
        m[1] = c.b;
        m[2] = c.c;
        m[3] = c.d;
        LinearAlgebra::SymmetricEigenvalues2x2(m, values);
        ASSERT_EQ(values.Size(), 2);
        EXPECT_DOUBLE_EQ(values[0], c.low);
        EXPECT_DOUBLE_EQ(values[1], c.high);
    }

    m.Reset(2);
    m[0] = 1;
    m[1] = 0.1;
    m[3] = 1;
    EXPECT_THROW(LinearAlgebra::SymmetricEigenvalues2x2(m, values), BObj::CInternalError);
    m[0] = NAN;
    m[1] = 0;
    EXPECT_THROW(LinearAlgebra::SymmetricEigenvalues2x2(m, values), BObj::CInternalError);
    m.Reset(3);
    EXPECT_THROW(LinearAlgebra::SymmetricEigenvalues2x2(m, values), BObj::CInternalError);
}
