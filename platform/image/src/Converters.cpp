// Matrix, compound and backward coordinate converters and their creator.
#include "Converters.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <limits>
#include <vector>

namespace Image::Detail {

// Points are mapped between a source and a result image, in both directions, by 3x3 matrices. A
// matrix converter keeps its matrix and the inverse, a compound runs a list of converters in
// order, or in reverse order for the way back, and a backward converter swaps the two directions
// of a compound. CConverterBase puts the integer forms on top of the floating-point ones, so
// rounding happens once, after the last step. Program errors raise internal errors, while unusable
// stored data is reported as a bad archive.
CMatrix3 CMatrix3::Scale(double sx, double sy)
{
    CMatrix3 r;
    r.m[0] = sx;
    r.m[4] = sy;
    return r;
}

CMatrix3 CMatrix3::Shift(double dx, double dy)
{
    CMatrix3 r;
    r.m[2] = dx;
    r.m[5] = dy;
    return r;
}

// Points are columns, so the product applies b first and then a. Scale(2, 2) * Shift(3, 0) has 6
// in m[2] and sends x = 1 to 8, which is (1 + 3) * 2. The sum goes to a new matrix, so a and b may
// be the same object.
CMatrix3 operator*(const CMatrix3& a, const CMatrix3& b)
{
    CMatrix3 r;
    for(int i = 0; i < 3; ++i) {
        for(int j = 0; j < 3; ++j) {
            double sum = 0;
            for(int k = 0; k < 3; ++k) {
                sum += a.m[i * 3 + k] * b.m[k * 3 + j];
            }
            r.m[i * 3 + j] = sum;
        }
    }
    return r;
}

// Divides the matrix of cofactors, transposed, by the determinant. A matrix that can't be inverted
// raises an internal error, which CMatrixConverter::Serialize turns into an archive error.
CMatrix3 CMatrix3::Inverse() const
{
    const double* a = m;
    // These three cofactors of the first row give the determinant and are used again as the first
    // column of the result.
    const double c0 = a[4] * a[8] - a[5] * a[7];
    const double c1 = a[5] * a[6] - a[3] * a[8];
    const double c2 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c0 + a[1] * c1 + a[2] * c2;
    double scale = 0;
    for(double v : m) {
        scale = std::max(scale, std::fabs(v));
    }
    // The determinant grows with the cube of the entries, so the limit does too: multiplying a
    // matrix by 1000 changes neither verdict. `<=` catches the all-zero matrix, where both sides
    // are 0, and the finite test is needed because a comparison with NaN is false.
    if(!std::isfinite(det) || std::fabs(det) <= 1e-14 * scale * scale * scale) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CMatrix3 r;
    r.m[0] = c0 / det;
    r.m[1] = (a[2] * a[7] - a[1] * a[8]) / det;
    r.m[2] = (a[1] * a[5] - a[2] * a[4]) / det;
    r.m[3] = c1 / det;
    r.m[4] = (a[0] * a[8] - a[2] * a[6]) / det;
    r.m[5] = (a[2] * a[3] - a[0] * a[5]) / det;
    r.m[6] = c2 / det;
    r.m[7] = (a[1] * a[6] - a[0] * a[7]) / det;
    r.m[8] = (a[0] * a[4] - a[1] * a[3]) / det;
    return r;
}

} // namespace Image::Detail

namespace Image {

// applyMatrix fills %1 and %2 with the coordinates before the mapping.
BOBJ_ERROR(ERR_IMAGE_POINT_AT_INFINITY, u"The point (%1, %2) has no image under the projective mapping");

} // namespace Image

namespace Image::Detail {

namespace {

// 17 significant digits tell any two doubles apart. The longest such text, sign and exponent
// included, has 24 characters and fits the buffer.
BObj::CUnicodeString numberText(double value)
{
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%.17g", value);
    return BObj::CUnicodeString(BObj::Utf8ToUtf16(digits));
}

// Maps a point and divides by w, the projective part; for scales and shifts w is 1. On failure x
// and y keep their old values.
void applyMatrix(const CMatrix3& matrix, double& x, double& y)
{
    const double* m = matrix.m;
    const double w = m[6] * x + m[7] * y + m[8];
    // Both results are worked out before x or y is written, since the second still needs the old
    // x.
    const double nx = (m[0] * x + m[1] * y + m[2]) / w;
    const double ny = (m[3] * x + m[4] * y + m[5]) / w;
    // Written as a negated `>` so that a NaN divisor fails as well as one near zero. The quotients
    // are tested too, as a tiny w can still overflow them.
    if(!(std::fabs(w) > 1e-300) || !std::isfinite(nx) || !std::isfinite(ny)) {
        BObj::GenerateCheck(ERR_IMAGE_POINT_AT_INFINITY, numberText(x), numberText(y));
    }
    x = nx;
    y = ny;
}

// Every point of the rectangle [0, cx] x [0, cy] maps to a finite point. The
// divisor w = m6 x + m7 y + m8 is linear, so one strict sign at the four corners
// keeps it away from zero inside; each mapped coordinate is then bounded by its
// largest numerator over the smallest divisor, both taken at the corners.
bool mapsRectangleToFinitePoints(const CMatrix3& matrix, const BObj::CSize& size)
{
    const double* m = matrix.m;
    double smallestW = std::numeric_limits<double>::infinity();
    double largestX = 0;
    double largestY = 0;
    int negative = 0;
    for(const double x : {0.0, static_cast<double>(size.cx)}) {
        for(const double y : {0.0, static_cast<double>(size.cy)}) {
            const double w = m[6] * x + m[7] * y + m[8];
            // Sizes alone would miss a sign change: with w = 1 - 0.01 x and a width of 200, the
            // corners give 1 and -1, yet w is 0 at x = 100. Counting negatives gives 2, which is
            // refused.
            negative += w < 0 ? 1 : 0;
            smallestW = std::min(smallestW, std::fabs(w));
            largestX = std::max(largestX, std::fabs(m[0] * x + m[1] * y + m[2]));
            largestY = std::max(largestY, std::fabs(m[3] * x + m[4] * y + m[5]));
        }
    }
    return (negative == 0 || negative == 4) && smallestW > 1e-300 && std::isfinite(largestX / smallestW)
        && std::isfinite(largestY / smallestW);
}

// For points on the grid between pixels. Halves go away from zero, 2.5 to 3 and -2.5 to -3, and
// values beyond int are held at its limits before the cast, which would otherwise be undefined.
int roundToInt(double value)
{
    if(!std::isfinite(value)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return static_cast<int>(std::lround(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
}

// Gives the pixel whose cell holds the value, by rounding down. With a positive size the result is
// held to 0..size - 1, so 5.0 in a width of 5 gives 4; with size 0, as from an empty compound,
// only the int limits apply.
int pixelOf(double value, int size)
{
    if(!std::isfinite(value)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    double cell = std::floor(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
    if(size > 0) {
        cell = std::clamp(cell, 0.0, static_cast<double>(size - 1));
    }
    return static_cast<int>(cell);
}

// The integer forms of a converter, shared by every implementation.
class CConverterBase : public virtual ICoordinatesConverter {
public:
    void ConvertPoint(BObj::CPoint* point, bool isPixel) const override
    {
        convert(point, isPixel, false);
    }
    void ConvertPointBack(BObj::CPoint* point, bool isPixel) const override
    {
        convert(point, isPixel, true);
    }

private:
    // Serves both directions. The point is written last, so a conversion that raises an error
    // leaves it as it was.
    void convert(BObj::CPoint* point, bool isPixel, bool back) const
    {
        if(point == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // A pixel is represented by its centre. Halving a width of 10, pixel 7 becomes 7.5, then
        // 3.75, and lands in pixel 3.
        const double shift = isPixel ? 0.5 : 0.0;
        double x = point->x + shift;
        double y = point->y + shift;
        if(back) {
            ConvertFloatPointBack(x, y);
        } else {
            ConvertFloatPoint(x, y);
        }
        if(isPixel) {
            // The limits belong to the image being entered, which is the source on the way back.
            const BObj::CSize target = back ? GetSourceSize() : GetResultSize();
            *point = BObj::CPoint(pixelOf(x, target.cx), pixelOf(y, target.cy));
        } else {
            *point = BObj::CPoint(roundToInt(x), roundToInt(y));
        }
    }
};

// Works in both directions, so cx before cy is part of the stored format. Zero is accepted on
// loading; negative sizes are not.
void serializeSize(BObj::CArchive& archive, BObj::CSize& size)
{
    archive.Serialize(size.cx);
    archive.Serialize(size.cy);
    if(archive.IsLoading() && (size.cx < 0 || size.cy < 0)) {
        archive.GenerateBadArchive();
    }
}

// The two matrices must stay inverse to each other, so they are only ever set together.
class CMatrixConverter : public CConverterBase {
public:
    CMatrixConverter() = default;
    // Inverse raises an error for a singular matrix, so no converter is made from one.
    CMatrixConverter(const BObj::CSize& source, const BObj::CSize& result, const CMatrix3& matrix) :
        sourceSize(source), resultSize(result), forward(matrix), backward(matrix.Inverse())
    {
    }
    BObj::CSize GetSourceSize() const override { return sourceSize; }
    BObj::CSize GetResultSize() const override { return resultSize; }
    void ConvertFloatPoint(double& x, double& y) const override { applyMatrix(forward, x, y); }
    void ConvertFloatPointBack(double& x, double& y) const override { applyMatrix(backward, x, y); }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        serializeSize(archive, sourceSize);
        serializeSize(archive, resultSize);
        // Only the forward matrix is stored. The inverse is worked out again on loading and can't
        // disagree with it.
        for(double& value : forward.m) {
            archive.Serialize(value);
        }
        if(archive.IsLoading()) {
            // Tested before inverting, so bad numbers are reported as a fault of the archive.
            for(double value : forward.m) {
                if(!std::isfinite(value)) {
                    archive.GenerateBadArchive();
                }
            }
            // Inverse reports a programming error, but here the matrix came from stored data, so
            // the kind of error is changed.
            try {
                backward = forward.Inverse();
            } catch(const BObj::CInternalError&) {
                archive.GenerateBadArchive();
            }
            // Points of either image that the stored matrix or its inverse
            // sends to infinity would fail only when they are converted.
            if(!mapsRectangleToFinitePoints(forward, sourceSize) || !mapsRectangleToFinitePoints(backward, resultSize)) {
                archive.GenerateBadArchive();
            }
        }
    }

private:
    BObj::CSize sourceSize;
    BObj::CSize resultSize;
    CMatrix3 forward;
    CMatrix3 backward;
};

// With no steps, both sizes are the default CSize and points pass through unchanged. Otherwise the
// first step gives the source size and the last one the result size.
class CCompoundConverter : public ICompoundCoordinatesConverter, public CConverterBase {
public:
    BObj::CSize GetSourceSize() const override { return steps.empty() ? BObj::CSize() : steps.front()->GetSourceSize(); }
    BObj::CSize GetResultSize() const override { return steps.empty() ? BObj::CSize() : steps.back()->GetResultSize(); }
    void ConvertFloatPoint(double& x, double& y) const override
    {
        for(const auto& step : steps) {
            step->ConvertFloatPoint(x, y);
        }
    }
    void ConvertFloatPointBack(double& x, double& y) const override
    {
        // Undoing a chain starts with its last step: after A then B, the way back is B's inverse,
        // then A's.
        for(auto it = steps.rbegin(); it != steps.rend(); ++it) {
            (*it)->ConvertFloatPointBack(x, y);
        }
    }
    // This class gets the integer forms through two bases; the forwarding states which one is
    // meant. Without the qualified name the call would come back to this method and never end.
    void ConvertPoint(BObj::CPoint* point, bool isPixel) const override { CConverterBase::ConvertPoint(point, isPixel); }
    void ConvertPointBack(BObj::CPoint* point, bool isPixel) const override
    {
        CConverterBase::ConvertPointBack(point, isPixel);
    }
    void AppendStep(ICoordinatesConverter* step) override
    {
        // Null would fail at the next conversion, and the compound as its own step would call
        // itself without end.
        if(step == nullptr || step == static_cast<ICoordinatesConverter*>(this)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        steps.emplace_back(step);
    }
    int GetStepsCount() const override { return static_cast<int>(steps.size()); }
    BObj::CPtr<ICoordinatesConverter> GetStep(int index) const override
    {
        if(index < 0 || index >= GetStepsCount()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return steps[static_cast<std::size_t>(index)];
    }
    void RemoveAllSteps() override { steps.clear(); }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        if(archive.IsStoring()) {
            archive << static_cast<int>(steps.size());
            for(const auto& step : steps) {
                archive.WriteObject(step.Ptr());
            }
            return;
        }
        int count = 0;
        archive >> count;
        // The count comes from the archive, so it is checked before it drives the loop.
        archive.CheckStoredCount(count, 1);
        std::vector<BObj::CPtr<ICoordinatesConverter>> loaded;
        for(int i = 0; i < count; ++i) {
            BObj::CPtr<BObj::IObject> object = archive.ReadObject();
            // The cast gives null for an object that is not a converter as well as for a missing
            // one, so one test covers both.
            ICoordinatesConverter* step = dynamic_cast<ICoordinatesConverter*>(object.Ptr());
            if(step == nullptr) {
                archive.GenerateBadArchive();
            }
            // Each step reads the image the one before it makes.
            if(!loaded.empty() && loaded.back()->GetResultSize() != step->GetSourceSize()) {
                archive.GenerateBadArchive();
            }
            loaded.emplace_back(step);
        }
        // Steps are gathered aside and swapped in only when all have passed, so a failed load
        // leaves the old list in place.
        steps.swap(loaded);
    }

private:
    std::vector<BObj::CPtr<ICoordinatesConverter>> steps;
};

// Reads a compound converter backwards: its result is this one's source.
class CBackwardConverter : public CConverterBase {
public:
    // Leaves the compound null, ready for Serialize to fill it; sizes and conversions need it set.
    CBackwardConverter() = default;
    explicit CBackwardConverter(ICompoundCoordinatesConverter* compound) : compound(compound)
    {
        if(compound == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
    }
    // Sizes are asked of the compound at each call, not kept, so steps appended to it later count
    // here too.
    BObj::CSize GetSourceSize() const override { return compound->GetResultSize(); }
    BObj::CSize GetResultSize() const override { return compound->GetSourceSize(); }
    void ConvertFloatPoint(double& x, double& y) const override { compound->ConvertFloatPointBack(x, y); }
    void ConvertFloatPointBack(double& x, double& y) const override { compound->ConvertFloatPoint(x, y); }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        if(archive.IsStoring()) {
            archive.WriteObject(compound.Ptr());
            return;
        }
        BObj::CPtr<BObj::IObject> object = archive.ReadObject();
        ICompoundCoordinatesConverter* loaded = dynamic_cast<ICompoundCoordinatesConverter*>(object.Ptr());
        if(loaded == nullptr) {
            archive.GenerateBadArchive();
        }
        // Replaced only after the type has been checked.
        compound = loaded;
    }

private:
    BObj::CPtr<ICompoundCoordinatesConverter> compound;
};

// Both sides must be at least 1; CreateScaleConverter divides by them.
void checkSize(const BObj::CSize& size)
{
    if(size.cx < 1 || size.cy < 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

class CCoordinatesConvertersCreator : public ICoordinatesConvertersCreator {
public:
    BObj::CPtr<ICoordinatesConverter> CreateIdentityConverter(const BObj::CSize& size) override
    {
        // The qualifier is needed: inside the class the bare name means this method, which would
        // call itself.
        return Detail::CreateIdentityConverter(size);
    }
    BObj::CPtr<ICoordinatesConverter> CreateWindowConverter(const BObj::CSize& sourceSize, const BObj::CRect& window) override
    {
        checkSize(sourceSize);
        if(window.IsRectEmpty()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // Moves the window's corner to the origin. With left 10 and top 20, source (10, 20)
        // becomes (0, 0). In pixel form, points outside the window are held to its edge: x = 5
        // gives -4.5 and then 0.
        return CreateMatrixConverter(sourceSize, window.Size(), CMatrix3::Shift(-window.left, -window.top));
    }
    BObj::CPtr<ICoordinatesConverter> CreateProjectiveConverter(const BObj::CSize& sourceSize,
        const BObj::CSize& resultSize, const double matrix[9]) override
    {
        // An array parameter is really a pointer, so null is possible, and nine values must stand
        // behind it. They are copied row by row, and the caller's array is not needed afterwards.
        if(matrix == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CMatrix3 m;
        std::copy(matrix, matrix + 9, m.m);
        return CreateMatrixConverter(sourceSize, resultSize, m);
    }
    BObj::CPtr<ICoordinatesConverter> CreateScaleConverter(const BObj::CSize& sourceSize, const BObj::CSize& resultSize) override
    {
        return Detail::CreateScaleConverter(sourceSize, resultSize);
    }
    BObj::CPtr<ICoordinatesConverter> CreateBackwardConverter(ICompoundCoordinatesConverter* compound) override
    {
        return BObj::CPtr<ICoordinatesConverter>(new CBackwardConverter(compound));
    }
};

} // namespace

BObj::CPtr<ICoordinatesConverter> CreateMatrixConverter(const BObj::CSize& sourceSize,
    const BObj::CSize& resultSize, const CMatrix3& matrix)
{
    // Sizes are checked here as well, so every creator that ends in this function gets the check.
    checkSize(sourceSize);
    checkSize(resultSize);
    return BObj::CPtr<ICoordinatesConverter>(new CMatrixConverter(sourceSize, resultSize, matrix));
}

BObj::CPtr<ICoordinatesConverter> CreateIdentityConverter(const BObj::CSize& size)
{
    // Relies on a new CMatrix3 being the identity, as Scale and Shift do by setting only two
    // entries.
    return CreateMatrixConverter(size, size, CMatrix3());
}

BObj::CPtr<ICoordinatesConverter> CreateScaleConverter(const BObj::CSize& sourceSize, const BObj::CSize& resultSize)
{
    // Checked before the call because the arguments below already divide by the source size.
    checkSize(sourceSize);
    checkSize(resultSize);
    return CreateMatrixConverter(sourceSize, resultSize,
        CMatrix3::Scale(static_cast<double>(resultSize.cx) / sourceSize.cx,
            static_cast<double>(resultSize.cy) / sourceSize.cy));
}

BOBJ_REGISTER_CLASS(CMatrixConverter, u"Image.MatrixCoordinatesConverter");
BOBJ_REGISTER_CLASS(CCompoundConverter, u"Image.CompoundCoordinatesConverter");
BOBJ_REGISTER_CLASS(CBackwardConverter, u"Image.BackwardCoordinatesConverter");
BOBJ_REGISTER_CLASS(CCoordinatesConvertersCreator, u"Image.CoordinatesConvertersCreator");

} // namespace Image::Detail
