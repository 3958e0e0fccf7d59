// Straightening quadrilaterals: "Image.ProjectiveTransformationParamsFactory",
// "Image.PerspectiveRemovalParams" with "Image.PerspectiveRemovalTransformer",
// "Image.RemovePerspectiveDistortion", and "Image.TwoPagesCropParams" with
// "Image.TwoPagesCropTransform".
#include "CvImage.h"
#include "GeometryTools.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image::Detail {

namespace {

// Corner points marked on a picture are turned into a projective matrix, an output size or a
// straightened image. The factory works out matrix and size for one quadrangle and can wrap them
// as an algorithm; the perspective classes cut one page out of an image, with
// CRemovePerspectiveDistortion driving the parameter object and the transformer through their
// registered names. The two-page classes fit a single matrix to both pages of a spread. Corners
// run top left, top right, bottom right, bottom left throughout, and a quadrangle must be convex
// before a matrix is computed from it. This constant bounds the sides of pages whose size is
// derived from their corners.
const int largestNaturalSide = 16384;

// A ratio of 0 is accepted and stands for "not set"; pageAspectRatio then decides what to use
// instead.
void checkAspectRatio(double ratio)
{
    CheckSetting(IsAspectRatio(ratio), u"AspectRatio", ratio, u"0 or 1 ... 100");
}

void checkOutputSize(const BObj::CSize& size)
{
    // The value reported is the side at fault: the width if it is out of range, otherwise the
    // height. For (500, 40000) that is 40000.
    CheckSetting(IsOutputSize(size), u"OutputSize", size.cx < 1 || size.cx > 32767 ? size.cx : size.cy,
        u"(0, 0) or both sides 1 ... 32767");
}

void checkConvex(const CQuad& quad)
{
    // Convexity is a property of four points together, so there is no single offending number to
    // report and 0 is passed.
    CheckSetting(IsConvexQuad(quad), u"corners", 0, u"a convex quadrangle with sides of at least one pixel");
}

void serializeSize(BObj::CArchive& archive, BObj::CSize& size)
{
    archive.Serialize(size.cx);
    archive.Serialize(size.cy);
    // The two sides are valid only as a pair, (0, 0) or both in range, so the test waits until
    // both have been read. On saving, the setter has already checked them.
    if(archive.IsLoading() && !IsOutputSize(size)) {
        archive.GenerateBadArchive();
    }
}

void serializePoint(BObj::CArchive& archive, BObj::CPoint& point)
{
    archive.Serialize(point.x);
    archive.Serialize(point.y);
}

// Holds just the rules for choosing an output size; the corners come with each call. With
// naturalSize the size follows from the corners, the aspect ratio and the largest side, otherwise
// it is the target size set beforehand.
class CProjectiveTransformationParamsFactory : public IProjectiveTransformationParamsFactory {
public:
    BObj::CSize GetTargetSize() const override { return targetSize; }
    void SetTargetSize(const BObj::CSize& size) override
    {
        // Unlike the output sizes elsewhere in this code, (0, 0) is refused, so a target size can
        // be replaced but not taken back.
        CheckSetting(size.cx >= 1 && size.cy >= 1 && size.cx <= 32767 && size.cy <= 32767, u"TargetSize",
            std::min(size.cx, size.cy), u"both sides 1 ... 32767");
        targetSize = size;
    }
    double GetAspectRatio() const override { return aspectRatio; }
    void SetAspectRatio(double ratio) override
    {
        checkAspectRatio(ratio);
        aspectRatio = ratio;
    }
    int GetMaxSide() const override { return maxSide; }
    void SetMaxSide(int side) override
    {
        CheckSetting(side >= 1 && side <= 32767, u"MaxSide", side, u"1 ... 32767");
        maxSide = side;
    }
    // Returns false for a quadrangle that is not convex and leaves the matrix untouched. That is
    // the only case reported this way: asking for the target size before one is set still fails in
    // the check of GetOutputSize.
    bool CalculateMatrix(const BObj::CSize& /*sourceSize*/, const BObj::CPoint corners[4], bool naturalSize,
        double matrix[9]) const override
    {
        const CQuad quad = QuadOf(corners);
        if(!IsConvexQuad(quad)) {
            return false;
        }
        const BObj::CSize size = GetOutputSize(corners, naturalSize);
        const CMatrix3 m = RectifyingMatrix(quad, cv::Size2d(size.cx, size.cy));
        std::copy(m.m, m.m + 9, matrix);
        return true;
    }
    BObj::CSize GetOutputSize(const BObj::CPoint corners[4], bool naturalSize) const override
    {
        if(naturalSize) {
            return NaturalSize(QuadOf(corners), aspectRatio, maxSide);
        }
        // The width alone shows whether a target was set, since the setter takes no side below 1.
        CheckSetting(targetSize.cx >= 1, u"TargetSize", 0, u"set before a transformation to it");
        return targetSize;
    }
    BObj::CPtr<IProjectiveTransformationParams> CreateParams(const BObj::CSize& sourceSize,
        const BObj::CPoint corners[4], bool naturalSize) const override
    {
        double matrix[9];
        if(sourceSize.cx < 1 || sourceSize.cy < 1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // This check must stay ahead of CalculateMatrix. The local array starts uninitialised and
        // the result of that call is ignored, so a quadrangle that is not convex would otherwise
        // put garbage into the parameters.
        checkConvex(QuadOf(corners));
        CalculateMatrix(sourceSize, corners, naturalSize, matrix);
        const BObj::CPtr<IProjectiveTransformationParams> params =
            BObj::CreateObject<IProjectiveTransformationParams>(u"Image.ProjectiveTransformationParams");
        params->SetMatrix(matrix);
        // Computed by the same call, with the same arguments, as the size CalculateMatrix fitted
        // the matrix to. The two have to agree, or the page would not fill the output exactly.
        params->SetOutputSize(GetOutputSize(corners, naturalSize));
        return params;
    }
    // The transformer itself is not created here, just named; the algorithm carries the name
    // together with the parameters for it.
    BObj::CPtr<IAlgorithm> CreateAlgorithm(const BObj::CSize& sourceSize, const BObj::CPoint corners[4],
        bool naturalSize) const override
    {
        const BObj::CPtr<IProjectiveTransformationParams> params = CreateParams(sourceSize, corners, naturalSize);
        const BObj::CPtr<IAlgorithm> algorithm = BObj::CreateObject<IAlgorithm>(u"Image.AlgorithmClass");
        algorithm->SetTransformerName(u"Image.ProjectiveTransformation");
        algorithm->SetParams(params.Ptr());
        return algorithm;
    }

private:
    BObj::CSize targetSize;
    double aspectRatio = 0;
    int maxSide = largestNaturalSide;
};

// The aspect ratio a quadrangle is straightened with: the one set, else the
// perspective estimate when asked for, else 0 (the mean sides).
double pageAspectRatio(const CQuad& quad, double set, bool estimate, const BObj::CSize& sourceSize)
{
    if(set > 0) {
        return set;
    }
    return estimate ? EstimateAspectRatio(quad, sourceSize) : 0.0;
}

// Settings for cutting out one page. Corners are stored without a convexity check, so the object
// may hold an unusable quadrangle; IsValid tells, and the transformer asks it before doing any
// work.
class CPerspectiveRemovalParams : public IPerspectiveRemovalParams {
public:
    // Null clears the quadrangle; otherwise exactly four corners are read. With orderByPlace false
    // the given order is kept, so the caller must already list them from the top left through top
    // right and bottom right to bottom left.
    void SetQuadrangle(const CFloatPoint* corners, bool orderByPlace) override
    {
        hasQuad = corners != nullptr;
        if(!hasQuad) {
            quad = CQuad();
            return;
        }
        for(int i = 0; i < 4; ++i) {
            quad[i] = cv::Point2d(corners[i].x, corners[i].y);
        }
        if(orderByPlace) {
            quad = OrderByPlace(quad);
        }
    }
    // All four corners are written even if none are set, so the array needs room for four and only
    // the return value says whether they mean anything.
    bool GetQuadrangle(CFloatPoint corners[4]) const override
    {
        for(int i = 0; i < 4; ++i) {
            corners[i] = CFloatPoint{quad[i].x, quad[i].y};
        }
        return hasQuad;
    }
    void SetInterpolate(bool value) override { interpolate = value; }
    bool GetInterpolate() const override { return interpolate; }
    void SetEstimateAspectRatio(bool value) override { estimate = value; }
    bool GetEstimateAspectRatio() const override { return estimate; }
    void SetAspectRatio(double ratio) override
    {
        checkAspectRatio(ratio);
        aspectRatio = ratio;
    }
    double GetAspectRatio() const override { return aspectRatio; }
    void SetOutputSize(const BObj::CSize& size) override
    {
        checkOutputSize(size);
        outputSize = size;
    }
    BObj::CSize GetOutputSize() const override { return outputSize; }
    bool IsValid() const override { return hasQuad && IsConvexQuad(quad); }

    // The order of these calls is the archive format. The eight coordinates are stored even
    // without a quadrangle, which keeps the layout the same in both cases. Coordinates must be
    // finite; convexity is not tested here but later through IsValid.
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        archive.Serialize(hasQuad);
        for(cv::Point2d& corner : quad) {
            SerializeSetting(archive, corner.x, [](double v) { return std::isfinite(v); });
            SerializeSetting(archive, corner.y, [](double v) { return std::isfinite(v); });
        }
        archive.Serialize(interpolate);
        archive.Serialize(estimate);
        SerializeSetting(archive, aspectRatio, IsAspectRatio);
        serializeSize(archive, outputSize);
    }

    // The page of a source of the size.
    BObj::CSize PageSize(const BObj::CSize& sourceSize) const
    {
        // A size that was set wins, and then neither the aspect ratio nor the estimate has any
        // influence. Testing the width is enough because a size is either (0, 0) or has both sides
        // at least 1.
        if(outputSize.cx >= 1) {
            return outputSize;
        }
        return NaturalSize(quad, pageAspectRatio(quad, aspectRatio, estimate, sourceSize), largestNaturalSide);
    }
    const CQuad& Quad() const { return quad; }

private:
    bool hasQuad = false;
    CQuad quad;
    bool interpolate = false;
    bool estimate = false;
    double aspectRatio = 0;
    BObj::CSize outputSize;
};

BObj::CSize sizeOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

class CPerspectiveRemovalTransformer : public IImageTransformer {
public:
    void Transform(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        // The cast is to the concrete class, not the interface, because Quad and PageSize exist
        // only there. Another implementation of IPerspectiveRemovalParams is therefore refused,
        // just as null is.
        const auto* removal = dynamic_cast<const CPerspectiveRemovalParams*>(params);
        if(source == nullptr || removal == nullptr || !removal->IsValid()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // The callback may also be a coordinates converter. If it is not one, or is null, the cast
        // yields null and the cut is made without a converter.
        result = CutQuadrangle(*source, removal->Quad(), removal->PageSize(sizeOf(*source)), 0,
            removal->GetInterpolate(), dynamic_cast<ICompoundCoordinatesConverter*>(callback));
        ReportDone(callback);
    }
};

// A snapshot of one calculation: its members are const, so corners or settings changed afterwards
// on the object that made it do not alter it.
class CPageGeometry : public IPageGeometry {
public:
    CPageGeometry(double ratio, const BObj::CSize& size, const CMatrix3& matrix) :
        aspectRatio(ratio), outputSize(size), m(matrix)
    {
    }
    double GetAspectRatio() const override { return aspectRatio; }
    BObj::CSize GetOutputSize() const override { return outputSize; }
    void GetMatrix(double matrix[9]) const override { std::copy(m.m, m.m + 9, matrix); }

private:
    const double aspectRatio;
    const BObj::CSize outputSize;
    const CMatrix3 m;
};

// Keeps four named corners and delegates the image work to the parameter object and transformer
// created by name. The array runs around the page, so bottom right is index 2 and bottom left
// index 3; swapping them would make the outline cross itself.
class CRemovePerspectiveDistortion : public IRemovePerspectiveDistortion {
public:
    void SetTopLeft(const BObj::CPoint& point) override { corners[0] = point; }
    void SetTopRight(const BObj::CPoint& point) override { corners[1] = point; }
    void SetBottomLeft(const BObj::CPoint& point) override { corners[3] = point; }
    void SetBottomRight(const BObj::CPoint& point) override { corners[2] = point; }
    BObj::CPoint GetTopLeft() const override { return corners[0]; }
    BObj::CPoint GetTopRight() const override { return corners[1]; }
    BObj::CPoint GetBottomLeft() const override { return corners[3]; }
    BObj::CPoint GetBottomRight() const override { return corners[2]; }
    double GetAspectRatio() const override { return aspectRatio; }
    void SetAspectRatio(double ratio) override
    {
        checkAspectRatio(ratio);
        aspectRatio = ratio;
    }
    BObj::CSize GetOutputSize() const override { return outputSize; }
    // Builds a new object from the current state on each call, so later changes here do not reach
    // it. The corners are not checked at this point; RemovePerspective does that itself.
    BObj::CPtr<IPerspectiveRemovalParams> CreateParams() const override
    {
        const BObj::CPtr<IPerspectiveRemovalParams> params =
            BObj::CreateObject<IPerspectiveRemovalParams>(u"Image.PerspectiveRemovalParams");
        CFloatPoint points[4];
        for(int i = 0; i < 4; ++i) {
            points[i] = CFloatPoint{static_cast<double>(corners[i].x), static_cast<double>(corners[i].y)};
        }
        // No ordering by place: the caller named each corner, and sorting could override that
        // choice, for instance for a page photographed sideways.
        params->SetQuadrangle(points, false);
        params->SetInterpolate(true);
        // Takes effect only while the aspect ratio is 0 and no output size is set, since either of
        // those comes first.
        params->SetEstimateAspectRatio(true);
        params->SetAspectRatio(aspectRatio);
        params->SetOutputSize(outputSize);
        return params;
    }
    void CheckCorners() const override { checkConvex(QuadOf(corners)); }
    void RemovePerspective(BObj::CPtr<IImage>& result, IImage* source, ICompoundCoordinatesConverter* converter) override
    {
        if(source == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // Checked before the transformer runs so that bad corners are reported as such; the
        // transformer would answer the same corners with a plain internal error.
        CheckCorners();
        const BObj::CPtr<IImageTransformer> transformer =
            BObj::CreateObject<IImageTransformer>(u"Image.PerspectiveRemovalTransformer");
        // The converter travels in the callback argument and the transformer gets it back with a
        // dynamic_cast. The temporary parameter object lives until the end of this full
        // expression, so the raw pointer stays valid during the call.
        transformer->Transform(result, source, CreateParams().Ptr(), converter);
    }
    // Tells what the straightening would yield without needing the image, only its size. Corners
    // that are not convex give a null pointer here instead of an error, so callers must test the
    // result.
    BObj::CPtr<IPageGeometry> GetPageGeometry(const BObj::CSize& sourceSize) const override
    {
        const CQuad quad = QuadOf(corners);
        if(!IsConvexQuad(quad)) {
            return BObj::CPtr<IPageGeometry>();
        }
        // The estimate is switched on as in CreateParams, and the size below follows the same
        // precedence as PageSize. If one of these places changes, the others must follow, or the
        // announced geometry will differ from the real result.
        const double ratio = pageAspectRatio(quad, aspectRatio, true, sourceSize);
        const BObj::CSize size = outputSize.cx >= 1 ? outputSize : NaturalSize(quad, ratio, largestNaturalSide);
        return BObj::CPtr<IPageGeometry>(new CPageGeometry(ratio, size, RectifyingMatrix(quad, cv::Size2d(size.cx, size.cy))));
    }
    void SetOutputSize(const BObj::CSize& size) override
    {
        checkOutputSize(size);
        outputSize = size;
    }

private:
    BObj::CPoint corners[4];
    double aspectRatio = 0;
    BObj::CSize outputSize;
};

bool isArrangement(int value) { return value == TPA_SideBySide || value == TPA_OneAboveTheOther; }
// Here 0 is not a valid ratio, unlike in checkAspectRatio: both pages of a spread are always laid
// out with a given ratio, never an estimated one.
bool isPageAspectRatio(double value) { return value >= 1 && value <= 100; }
bool isMargin(double value) { return value >= 0 && value <= 0.45; }
bool isColor(int value) { return value >= 0 && value <= 0xFFFFFF; }
// The mode is a set of two bits, so the largest valid value is both of them together; 0 means
// neither.
bool isFillMode(int value) { return value >= 0 && value <= (TPF_FillOutside | TPF_PaintMargin); }

// Corners are accepted as they come, since one page may be set before the other; whether the two
// fit together is judged in layoutOf.
class CTwoPagesCropParams : public ITwoPagesCropParams {
public:
    void SetFirstPage(const BObj::CPoint corners[4]) override { std::copy(corners, corners + 4, pages[0]); }
    void GetFirstPage(BObj::CPoint corners[4]) const override { std::copy(pages[0], pages[0] + 4, corners); }
    void SetSecondPage(const BObj::CPoint corners[4]) override { std::copy(corners, corners + 4, pages[1]); }
    void GetSecondPage(BObj::CPoint corners[4]) const override { std::copy(pages[1], pages[1] + 4, corners); }
    void SetArrangement(int value) override
    {
        CheckSetting(isArrangement(value), u"Arrangement", value, u"1 or 2");
        arrangement = value;
    }
    int GetArrangement() const override { return arrangement; }
    void SetPageAspectRatio(double value) override
    {
        CheckSetting(isPageAspectRatio(value), u"PageAspectRatio", value, u"1 ... 100");
        pageAspectRatio = value;
    }
    double GetPageAspectRatio() const override { return pageAspectRatio; }
    void SetMargin(double value) override
    {
        CheckSetting(isMargin(value), u"Margin", value, u"0 ... 0.45");
        margin = value;
    }
    double GetMargin() const override { return margin; }
    void SetFill(const CTwoPagesFill& value) override
    {
        // All three parts are checked before the assignment, so a fill with one bad value leaves
        // the former fill whole.
        CheckSetting(isColor(value.OutsideColor), u"OutsideColor", value.OutsideColor, u"0 ... 0xFFFFFF");
        CheckSetting(isFillMode(value.Mode), u"Mode", value.Mode, u"0 ... 3");
        CheckSetting(isColor(value.MarginColor), u"MarginColor", value.MarginColor, u"0 ... 0xFFFFFF");
        fill = value;
    }
    CTwoPagesFill GetFill() const override { return fill; }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        // The four corners of the first page, then those of the second, ahead of the other
        // settings. Reordering anything in this method makes existing archives unreadable.
        for(auto& page : pages) {
            for(BObj::CPoint& corner : page) {
                serializePoint(archive, corner);
            }
        }
        SerializeSetting(archive, arrangement, isArrangement);
        SerializeSetting(archive, pageAspectRatio, isPageAspectRatio);
        SerializeSetting(archive, margin, isMargin);
        SerializeSetting(archive, fill.OutsideColor, isColor);
        SerializeSetting(archive, fill.Mode, isFillMode);
        SerializeSetting(archive, fill.MarginColor, isColor);
    }

private:
    BObj::CPoint pages[2][4];
    int arrangement = TPA_SideBySide;
    double pageAspectRatio = std::sqrt(2.0);
    double margin = 0;
    CTwoPagesFill fill;
};

// The spread's layout: every page corner and where it goes.
struct CSpreadLayout {
    CQuad Pages[2];
    BObj::CSize PageSize;
    // In output pixels, and added on each of the four sides.
    int Margin = 0;
    BObj::CSize OutputSize;
    bool Valid = false;
};

// Works out page size, margin and output size from the parameters alone. Null parameters are an
// error, whereas unsuitable corners or too large an output come back as a layout with Valid false,
// which the callers turn into false, an empty size or an error.
CSpreadLayout layoutOf(ITwoPagesCropParams* params)
{
    if(params == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CSpreadLayout layout;
    BObj::CPoint corners[2][4];
    params->GetFirstPage(corners[0]);
    params->GetSecondPage(corners[1]);
    layout.Pages[0] = QuadOf(corners[0]);
    layout.Pages[1] = QuadOf(corners[1]);
    const bool vertical = params->GetArrangement() == TPA_OneAboveTheOther;
    const CQuad& a = layout.Pages[0];
    const CQuad& b = layout.Pages[1];
    // The outer border of the spread, taken from both pages. Side by side it is the left corners
    // of the first page and the right corners of the second; one above the other, the top of the
    // first and the bottom of the second. It must be convex too, so two good pages lying badly to
    // each other are refused.
    const CQuad outline = vertical ? CQuad{a[0], a[1], b[2], b[3]} : CQuad{a[0], b[1], b[2], a[3]};
    if(!IsConvexQuad(a) || !IsConvexQuad(b) || !IsConvexQuad(outline)) {
        return layout;
    }
    const BObj::CSize first = NaturalSize(a, params->GetPageAspectRatio(), largestNaturalSide);
    const BObj::CSize second = NaturalSize(b, params->GetPageAspectRatio(), largestNaturalSide);
    // Both pages get one size, the mean of their natural sizes with halves rounded up: widths 1000
    // and 1101 give (2101 + 1) / 2 = 1051.
    layout.PageSize = BObj::CSize((first.cx + second.cx + 1) / 2, (first.cy + second.cy + 1) / 2);
    const BObj::CSize spread = vertical ? BObj::CSize(layout.PageSize.cx, 2 * layout.PageSize.cy)
                                        : BObj::CSize(2 * layout.PageSize.cx, layout.PageSize.cy);
    // The margin is a share of width plus height, so it is equally wide on all sides. Pages of
    // 1000 x 1414 side by side make a spread of 2000 x 1414; a margin of 0.1 is 341 pixels and the
    // output 2682 x 2096.
    layout.Margin = static_cast<int>(std::lround(params->GetMargin() * (spread.cx + spread.cy)));
    layout.OutputSize = BObj::CSize(spread.cx + 2 * layout.Margin, spread.cy + 2 * layout.Margin);
    // Doubling can pass the limit even when each page is within its own: two pages 16384 wide side
    // by side need 32768 and are refused.
    layout.Valid = layout.OutputSize.cx <= 32767 && layout.OutputSize.cy <= 32767;
    return layout;
}

// Least squares over the eight page corners: the sheet is taken as flat.
CMatrix3 spreadMatrix(const CSpreadLayout& layout, bool vertical)
{
    std::vector<cv::Point2d> from;
    std::vector<cv::Point2d> to;
    const double w = layout.PageSize.cx;
    const double h = layout.PageSize.cy;
    for(int page = 0; page < 2; ++page) {
        // The top left corner of the page in the output. In the example of layoutOf, with pages
        // 1000 wide and a margin of 341, the first page starts at x = 341 and the second at 1341,
        // so the inner edges of both are sent to the same line.
        const double x = layout.Margin + (vertical ? 0 : page * w);
        const double y = layout.Margin + (vertical ? page * h : 0);
        // Listed in the same order as the corners of a page, because the two are paired by index.
        const cv::Point2d targets[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        for(int i = 0; i < 4; ++i) {
            from.push_back(layout.Pages[page][i]);
            to.push_back(targets[i]);
        }
    }
    // u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1), v likewise with h3, h4, h5.
    cv::Mat a(16, 8, CV_64F, cv::Scalar(0));
    cv::Mat b(16, 1, CV_64F);
    for(int i = 0; i < 8; ++i) {
        const double x = from[i].x;
        const double y = from[i].y;
        double* r0 = a.ptr<double>(2 * i);
        double* r1 = a.ptr<double>(2 * i + 1);
        // The formula above multiplied by its denominator becomes linear: h0 x + h1 y + h2 - h6 x
        // u - h7 y u = u. Hence the negative products with the target coordinate in the last two
        // columns.
        r0[0] = x; r0[1] = y; r0[2] = 1; r0[6] = -x * to[i].x; r0[7] = -y * to[i].x;
        r1[3] = x; r1[4] = y; r1[5] = 1; r1[6] = -x * to[i].y; r1[7] = -y * to[i].y;
        b.at<double>(2 * i) = to[i].x;
        b.at<double>(2 * i + 1) = to[i].y;
    }
    cv::Mat solution;
    // The system has more rows than columns, so the usual elimination for square matrices does not
    // apply; the SVD gives the least-squares solution.
    GuardPixelWork([&] { cv::solve(a, b, solution, cv::DECOMP_SVD); });
    CMatrix3 result;
    for(int i = 0; i < 8; ++i) {
        result.m[i] = solution.at<double>(i);
    }
    // The ninth element was fixed at 1 when the equations were set up and is not part of the
    // solution.
    result.m[8] = 1;
    return result;
}

// The colour is packed with red in the high byte and blue in the low one. Colour pixels take it in
// the order blue, green, red. Other kinds hold darkness, so the weighted brightness is inverted:
// white gives 0, black 255, and 0xFF0000 gives 255 - 76 = 179.
cv::Scalar colorFor(int kind, int color)
{
    const int blue = color & 0xFF;
    const int green = (color >> 8) & 0xFF;
    const int red = (color >> 16) & 0xFF;
    return kind == IK_Color ? cv::Scalar(blue, green, red)
                            : cv::Scalar(255 - std::lround(0.114 * blue + 0.587 * green + 0.299 * red));
}

// Holds no state: each method derives the layout afresh from the parameters, so the matrix, the
// size and the image agree as long as the parameters are not changed between calls.
class CTwoPagesCropTransformer : public ITwoPagesCropTransformer {
public:
    BObj::CPtr<IImage> Transform(IImage* source, ITwoPagesCropParams* params,
        ICompoundCoordinatesConverter* converter) override
    {
        // The null test has to come first, as sizeOf dereferences the image. Null parameters are
        // caught inside layoutOf.
        if(source == nullptr || !CanTransform(sizeOf(*source), params)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        const CSpreadLayout layout = layoutOf(params);
        const CTwoPagesFill fill = params->GetFill();
        CWarpFill warpFill;
        warpFill.Replicate = (fill.Mode & TPF_FillOutside) == 0;
        warpFill.Color = fill.OutsideColor;
        BObj::CPtr<IImage> result = WarpImage(*source, spreadMatrix(layout, params->GetArrangement() == TPA_OneAboveTheOther),
            layout.OutputSize, true, warpFill, converter);
        // The margin is painted after the warp, which may have put parts of the picture there.
        // Without a margin there is nothing to paint and the pixels are not read back.
        if((fill.Mode & TPF_PaintMargin) != 0 && layout.Margin > 0) {
            const int kind = result->GetKind();
            cv::Mat pixels = ReadPixels(*result);
            const cv::Rect inner(layout.Margin, layout.Margin, layout.OutputSize.cx - 2 * layout.Margin,
                layout.OutputSize.cy - 2 * layout.Margin);
            // A full canvas of the margin colour receives only the inner spread, so whatever the
            // warp left in the margin is dropped. The target is a view into the canvas of the same
            // size and type, so copyTo writes into it and does not allocate another matrix.
            cv::Mat painted(pixels.size(), pixels.type(), colorFor(kind, fill.MarginColor));
            pixels(inner).copyTo(painted(inner));
            // The painted image is a new one, so the resolutions are carried over from the warped
            // image it replaces.
            const BObj::CPtr<IImageInfo> info = result->GetInfo();
            result = MakeImage(painted, kind, info->GetHorizontalResolution(), info->GetVerticalResolution());
        }
        return result;
    }
    // Gives the matrix from source to output that Transform uses. On false the array is left
    // untouched; null parameters raise an error instead, unless the source size is already
    // refused.
    bool CalculateMatrix(const BObj::CSize& sourceSize, ITwoPagesCropParams* params, double matrix[9]) override
    {
        if(!CanTransform(sourceSize, params)) {
            return false;
        }
        const CMatrix3 m = spreadMatrix(layoutOf(params), params->GetArrangement() == TPA_OneAboveTheOther);
        std::copy(m.m, m.m + 9, matrix);
        return true;
    }
    BObj::CSize GetOutputSize(const BObj::CSize& /*sourceSize*/, ITwoPagesCropParams* params) override
    {
        const CSpreadLayout layout = layoutOf(params);
        // An empty size is the sign for pages that cannot be laid out. The layout may hold a
        // computed but too large size, which must not be passed on.
        return layout.Valid ? layout.OutputSize : BObj::CSize();
    }
    bool CanTransform(const BObj::CSize& sourceSize, ITwoPagesCropParams* params) override
    {
        // The source size is only required not to be empty; corners are not compared with it, so
        // pages may reach beyond the image.
        return sourceSize.cx >= 1 && sourceSize.cy >= 1 && layoutOf(params).Valid;
    }
};

} // namespace

// The strings are what CreateObject looks up, as CRemovePerspectiveDistortion does for its
// parameters and transformer. They do not always follow the class names: the two-page transformer
// is registered as "Image.TwoPagesCropTransform".
BOBJ_REGISTER_CLASS(CProjectiveTransformationParamsFactory, u"Image.ProjectiveTransformationParamsFactory");
BOBJ_REGISTER_CLASS(CPerspectiveRemovalParams, u"Image.PerspectiveRemovalParams");
BOBJ_REGISTER_CLASS(CPerspectiveRemovalTransformer, u"Image.PerspectiveRemovalTransformer");
BOBJ_REGISTER_CLASS(CRemovePerspectiveDistortion, u"Image.RemovePerspectiveDistortion");
BOBJ_REGISTER_CLASS(CTwoPagesCropParams, u"Image.TwoPagesCropParams");
BOBJ_REGISTER_CLASS(CTwoPagesCropTransformer, u"Image.TwoPagesCropTransform");

} // namespace Image::Detail
