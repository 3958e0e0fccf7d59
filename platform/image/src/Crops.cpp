// "Image.Crop" with "Image.CropParams" and "Image.FastCrop" with
// "Image.FastCropParams": the document's quadrilateral among the outlines of
// the image's brightness split and of its edge maps, scored by how much of
// its sides lies on edges, its area and its aspect ratio.
#include "CvImage.h"
#include "GeometryTools.h"
#include "image/Crops.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Image::Detail {

namespace {

// An edge pixel of the working image: gradient magnitude (gray levels per pixel).
const double edgeGradient = 12.0;
// Half the band around a side where its edge is looked for, working pixels.
const int sideBand = 2;
// The most an edge's gradient may turn away from a side's normal and still
// support the side, degrees.
const double acrossAngle = 30.0;
// How far the sides of the best outline are moved to the edges, as a share
// of the working image's longer side.
const double snapReach = 0.015;
// A side with this share of its length on edges stays where it is.
const double keptSupport = 0.95;
// How many of the best outlines have their sides moved to the edges.
const std::size_t snappedCandidates = 8;
// Shortest side of a hypothesis, working pixels.
const double shortestSide = 8.0;

struct CQuadSearch {
    int WorkingSize = 800;
    int EdgeLevels = 3;
    double MinAreaFraction = 0.1;
    double MaxAreaFraction = 1.0;
    double AspectRatio = 0;
    double AspectTolerance = 0.3;
    bool Refine = true;
};

struct CQuadFound {
    CQuad Quad;
    double Confidence = 0;
    bool Found = false;
};

class CWorkingImage {
public:
    CWorkingImage(IImage& image, int workingSize)
    {
        const cv::Mat brightness = ReadBrightness(image, workingSize, Scale);
        GuardPixelWork([&] {
            cv::medianBlur(brightness, Smooth, 5);
            cv::Sobel(Smooth, Dx, CV_32F, 1, 0, 3, 1.0 / 8);
            cv::Sobel(Smooth, Dy, CV_32F, 0, 1, 3, 1.0 / 8);
        });
    }
    double Scale = 1;
    cv::Mat Smooth;
    // Brightness gradient (gray levels per pixel) across and down.
    cv::Mat Dx;
    cv::Mat Dy;
};

void addQuadsOf(const std::vector<std::vector<cv::Point>>& contours, double minArea, std::vector<CQuad>& quads)
{
    for(const auto& contour : contours) {
        if(cv::contourArea(contour) < minArea) {
            continue;
        }
        std::vector<cv::Point> hull;
        cv::convexHull(contour, hull);
        std::vector<cv::Point> simple;
        cv::approxPolyDP(hull, simple, 0.01 * cv::arcLength(hull, true), true);
        std::vector<cv::Point2d> points(simple.begin(), simple.end());
        CQuad quad;
        if(HullQuad(points, quad)) {
            quads.push_back(quad);
        }
    }
}

std::vector<CQuad> candidates(const CWorkingImage& work, const CQuadSearch& s)
{
    std::vector<CQuad> quads;
    const double minArea = std::max(s.MinAreaFraction * work.Smooth.total(), 4 * shortestSide * shortestSide);
    GuardPixelWork([&] {
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
        cv::Mat bright;
        cv::threshold(work.Smooth, bright, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        for(int polarity = 0; polarity < 2; ++polarity) {
            cv::Mat mask = polarity == 0 ? bright : 255 - bright;
            cv::morphologyEx(mask, mask, cv::MORPH_OPEN, kernel);
            cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, kernel);
            std::vector<std::vector<cv::Point>> contours;
            cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
            addQuadsOf(contours, minArea, quads);
        }
        for(int level = 0; level < s.EdgeLevels; ++level) {
            const double high = 120 * std::pow(0.6, level);
            cv::Mat edges;
            cv::Canny(work.Smooth, edges, high / 2, high);
            cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
            std::vector<std::vector<cv::Point>> contours;
            cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
            addQuadsOf(contours, minArea, quads);
        }
    });
    return quads;
}

// The share of the side's samples with an edge across the side nearby: a
// gradient of at least the edge strength pointing across the side, within
// the angle. The texture of a background has edges everywhere but in every
// direction; a document's side has them across it. A sample whose band
// leaves the image is unsupported: the image's frame is no document edge.
double sideSupport(const CWorkingImage& work, const cv::Point2d& a, const cv::Point2d& b, int band = sideBand)
{
    const double length = cv::norm(b - a);
    const cv::Point2d d = (b - a) * (1.0 / length);
    const cv::Point2d n(-d.y, d.x);
    const int samples = std::max(2, static_cast<int>(length / 2));
    const double across = std::cos(acrossAngle * CV_PI / 180);
    int supported = 0;
    for(int i = 0; i < samples; ++i) {
        const cv::Point2d p = a + (b - a) * ((i + 0.5) / samples);
        bool edge = false;
        bool inside = true;
        for(int t = -band; t <= band && inside; ++t) {
            const cv::Point2d q = p + n * t;
            const int x = static_cast<int>(std::floor(q.x));
            const int y = static_cast<int>(std::floor(q.y));
            // Sobel's border rows and columns see no true edge.
            inside = x >= 1 && y >= 1 && x < work.Dx.cols - 1 && y < work.Dx.rows - 1;
            if(inside && !edge) {
                const double gx = work.Dx.at<float>(y, x);
                const double gy = work.Dy.at<float>(y, x);
                const double magnitude = std::hypot(gx, gy);
                edge = magnitude >= edgeGradient && std::fabs(gx * n.x + gy * n.y) >= across * magnitude;
            }
        }
        supported += edge && inside ? 1 : 0;
    }
    return static_cast<double>(supported) / samples;
}

// Confidence in [0, 1]: the sides' edge support (their mean and their
// weakest), lowered by an aspect ratio away from the expected one; 0 for a
// quadrangle the search does not take.
double confidenceOf(const CQuad& quad, const CWorkingImage& work, const CQuadSearch& s, double& areaShare)
{
    areaShare = QuadArea(quad) / static_cast<double>(work.Smooth.total());
    if(!IsConvexQuad(quad, shortestSide) || areaShare < s.MinAreaFraction || areaShare > s.MaxAreaFraction + 1e-9) {
        return 0;
    }
    for(int i = 0; i < 4; ++i) {
        const cv::Point2d u = quad[(i + 3) % 4] - quad[i];
        const cv::Point2d v = quad[(i + 1) % 4] - quad[i];
        const double cosine = u.dot(v) / (cv::norm(u) * cv::norm(v));
        if(std::fabs(cosine) > std::cos(30 * CV_PI / 180)) {
            return 0;
        }
    }
    double sum = 0;
    double weakest = 1;
    for(int i = 0; i < 4; ++i) {
        const double support = sideSupport(work, quad[i], quad[(i + 1) % 4]);
        sum += support;
        weakest = std::min(weakest, support);
    }
    double confidence = 0.5 * sum / 4 + 0.5 * weakest;
    if(s.AspectRatio > 0) {
        const BObj::CSize size(work.Smooth.cols, work.Smooth.rows);
        const double deviation = std::fabs(EstimateAspectRatio(quad, size) / s.AspectRatio - 1);
        confidence *= 1 - 0.5 * std::min(1.0, deviation / s.AspectTolerance);
    }
    return confidence;
}

double bilinear(const cv::Mat& image, const cv::Point2d& p)
{
    const double x = std::clamp(p.x - 0.5, 0.0, image.cols - 1.0);
    const double y = std::clamp(p.y - 0.5, 0.0, image.rows - 1.0);
    const int x0 = std::min(static_cast<int>(x), image.cols - 2 < 0 ? 0 : image.cols - 2);
    const int y0 = std::min(static_cast<int>(y), image.rows - 2 < 0 ? 0 : image.rows - 2);
    const int x1 = std::min(x0 + 1, image.cols - 1);
    const int y1 = std::min(y0 + 1, image.rows - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    return (1 - fy) * ((1 - fx) * image.at<BYTE>(y0, x0) + fx * image.at<BYTE>(y0, x1))
        + fy * ((1 - fx) * image.at<BYTE>(y1, x0) + fx * image.at<BYTE>(y1, x1));
}

// Each side fitted to the strongest brightness step across it within the
// band, at the source's resolution; the corners are where the fitted sides
// meet. The quadrangle stays as it was when the fit strays or breaks it.
CQuad refineCorners(IImage& image, const CQuad& quad, double band)
{
    double unused = 1;
    const cv::Mat brightness = ReadBrightness(image, 1 << 30, unused);
    cv::Vec4f lines[4];
    for(int side = 0; side < 4; ++side) {
        const cv::Point2d a = quad[side];
        const cv::Point2d b = quad[(side + 1) % 4];
        const double length = cv::norm(b - a);
        const cv::Point2d d = (b - a) * (1.0 / length);
        const cv::Point2d n(-d.y, d.x);
        std::vector<cv::Point2f> points;
        const int samples = std::max(8, static_cast<int>(length / 3));
        // The ends are left out: corners round off and neighbours interfere.
        for(int i = 0; i < samples; ++i) {
            const cv::Point2d p = a + (b - a) * (0.1 + 0.8 * (i + 0.5) / samples);
            double best = 0;
            double where = 0;
            const int steps = static_cast<int>(std::floor(2 * band));
            for(int k = -steps; k <= steps; ++k) {
                const double t = k * 0.5;
                const double step = std::fabs(bilinear(brightness, p + n * (t + 0.5)) - bilinear(brightness, p + n * (t - 0.5)));
                if(step > best) {
                    best = step;
                    where = t;
                }
            }
            if(best >= edgeGradient) {
                points.emplace_back(p + n * where);
            }
        }
        if(points.size() < 4) {
            return quad;
        }
        GuardPixelWork([&] { cv::fitLine(points, lines[side], cv::DIST_HUBER, 0, 0.01, 0.01); });
    }
    CQuad refined;
    for(int i = 0; i < 4; ++i) {
        const cv::Vec4f& before = lines[(i + 3) % 4];
        const cv::Vec4f& after = lines[i];
        const cv::Point2d p(before[2], before[3]);
        const cv::Point2d r(before[0], before[1]);
        const cv::Point2d q(after[2], after[3]);
        const cv::Point2d s(after[0], after[1]);
        const double denominator = r.x * s.y - r.y * s.x;
        if(std::fabs(denominator) < 1e-6) {
            return quad;
        }
        const double t = ((q.x - p.x) * s.y - (q.y - p.y) * s.x) / denominator;
        refined[i] = p + r * t;
        if(cv::norm(refined[i] - quad[i]) > 3 * band) {
            return quad;
        }
    }
    return IsConvexQuad(refined) ? refined : quad;
}

// Each side not on edges along nearly all its length moved, its two ends
// apart, within the reach (working pixels) to where most of it lies on edges
// across it, the least moved of equally supported places; the corners are where the moved sides meet. An outline
// of a brightness split or of an edge map strays from the document's edge
// where a shadow or a background's edge joins it; the true edge lies near.
// The quadrangle stays as it was when the moved sides break it.
CQuad snapSides(const CWorkingImage& work, const CQuad& quad, double reach)
{
    const double step = 0.5;
    const int steps = static_cast<int>(std::floor(reach / step));
    cv::Point2d ends[4][2];
    for(int side = 0; side < 4; ++side) {
        const cv::Point2d a = quad[side];
        const cv::Point2d b = quad[(side + 1) % 4];
        ends[side][0] = a;
        ends[side][1] = b;
        if(sideSupport(work, a, b) >= keptSupport) {
            continue;
        }
        const cv::Point2d d = (b - a) * (1.0 / cv::norm(b - a));
        const cv::Point2d n(-d.y, d.x);
        double best = -1;
        double bestShift = 0;
        for(int i = -steps; i <= steps; ++i) {
            for(int j = -steps; j <= steps; ++j) {
                const double shift = std::fabs(i) + std::fabs(j);
                const double support = sideSupport(work, a + n * (i * step), b + n * (j * step), 1);
                if(support > best + 1e-9 || (support > best - 1e-9 && shift < bestShift)) {
                    best = support;
                    bestShift = shift;
                    ends[side][0] = a + n * (i * step);
                    ends[side][1] = b + n * (j * step);
                }
            }
        }
    }
    CQuad snapped;
    for(int i = 0; i < 4; ++i) {
        const cv::Point2d* before = ends[(i + 3) % 4];
        const cv::Point2d* after = ends[i];
        if(!LinesMeet(before[0], before[1], after[0], after[1], snapped[i]) || cv::norm(snapped[i] - quad[i]) > 3 * reach) {
            return quad;
        }
    }
    return IsConvexQuad(snapped, shortestSide) ? snapped : quad;
}

struct CScored {
    CQuad Quad;
    double Confidence = 0;
    double Score = 0;
};

// Of outlines equally well on edges, the larger is the page (text blocks and
// pictures lie inside it).
CScored scored(const CQuad& quad, const CWorkingImage& work, const CQuadSearch& s)
{
    double areaShare = 0;
    const double confidence = confidenceOf(quad, work, s, areaShare);
    return CScored{quad, confidence, confidence * std::sqrt(areaShare)};
}

CQuadFound findDocument(IImage& image, const CQuadSearch& s)
{
    const CWorkingImage work(image, s.WorkingSize);
    std::vector<CScored> ranked;
    for(const CQuad& quad : candidates(work, s)) {
        const CScored candidate = scored(quad, work, s);
        if(candidate.Score > 0) {
            ranked.push_back(candidate);
        }
    }
    if(ranked.empty()) {
        return CQuadFound{};
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const CScored& a, const CScored& b) { return a.Score > b.Score; });
    if(s.Refine) {
        // An outline off the document's edge along a shadow or a background's
        // edge scores low until its sides are moved onto the edges: the best
        // few are moved and scored again, and keep their place unless the
        // moved sides lie worse on the edges.
        const double reach = snapReach * std::max(work.Smooth.cols, work.Smooth.rows);
        const std::size_t count = std::min(ranked.size(), snappedCandidates);
        for(std::size_t i = 0; i < count; ++i) {
            const CScored moved = scored(snapSides(work, ranked[i].Quad, reach), work, s);
            if(moved.Confidence >= ranked[i].Confidence) {
                ranked[i] = moved;
            }
        }
        std::stable_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(count),
            [](const CScored& a, const CScored& b) { return a.Score > b.Score; });
    }
    CQuadFound found{ranked.front().Quad, ranked.front().Confidence, true};
    for(cv::Point2d& corner : found.Quad) {
        corner *= 1.0 / work.Scale;
    }
    if(s.Refine) {
        found.Quad = refineCorners(image, found.Quad, (sideBand + 1.5) / work.Scale);
    }
    return found;
}

BObj::CSize sizeOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

CQuad wholeImage(const BObj::CSize& size)
{
    return CQuad{cv::Point2d(0, 0), cv::Point2d(size.cx, 0), cv::Point2d(size.cx, size.cy), cv::Point2d(0, size.cy)};
}

BObj::CPoint rounded(const cv::Point2d& p)
{
    return BObj::CPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

bool isWorkingSize(int value) { return value >= 64 && value <= 4096; }
bool isTolerance(double value) { return value > 0 && value <= 10; }
bool isShare(double value) { return value >= 0 && value <= 1; }
bool isCutMargin(int value) { return value >= 0 && value <= 1000; }
bool isMaxArea(double value) { return value > 0 && value <= 1; }
bool isMinArea(double value) { return value >= 0 && value < 1; }
bool isEdgeLevels(int value) { return value >= 0 && value <= 8; }
bool anyBool(bool) { return true; }

class CCropParams : public ICropParams {
public:
    void SetFitCutToAspectRatio(bool fit) override { fitCut = fit; }
    bool GetFitCutToAspectRatio() const override { return fitCut; }
    void SetWorkingSize(int side) override
    {
        CheckSetting(isWorkingSize(side), u"WorkingSize", side, u"64 ... 4096");
        search.WorkingSize = side;
    }
    int GetWorkingSize() const override { return search.WorkingSize; }
    void SetAspectTolerance(double tolerance) override
    {
        CheckSetting(isTolerance(tolerance), u"AspectTolerance", tolerance, u"above 0, at most 10");
        search.AspectTolerance = tolerance;
    }
    double GetAspectTolerance() const override { return search.AspectTolerance; }
    void SetMinConfidence(double confidence) override
    {
        CheckSetting(isShare(confidence), u"MinConfidence", confidence, u"0 ... 1");
        minConfidence = confidence;
    }
    double GetMinConfidence() const override { return minConfidence; }
    int GetCutMargin() const override { return cutMargin; }
    void SetCutMargin(int pixels) override
    {
        CheckSetting(isCutMargin(pixels), u"CutMargin", pixels, u"0 ... 1000");
        cutMargin = pixels;
    }
    void SetMaxAreaFraction(double fraction) override
    {
        CheckSetting(isMaxArea(fraction), u"MaxAreaFraction", fraction, u"above 0, at most 1");
        search.MaxAreaFraction = fraction;
    }
    double GetMaxAreaFraction() const override { return search.MaxAreaFraction; }
    double GetAspectRatio() const override { return search.AspectRatio; }
    void SetAspectRatio(double ratio) override
    {
        CheckSetting(IsAspectRatio(ratio), u"AspectRatio", ratio, u"0 or 1 ... 100");
        search.AspectRatio = ratio;
    }
    void SetMinAreaFraction(double fraction) override
    {
        CheckSetting(isMinArea(fraction), u"MinAreaFraction", fraction, u"0 ... below 1");
        search.MinAreaFraction = fraction;
    }
    double GetMinAreaFraction() const override { return search.MinAreaFraction; }
    void SetRefineCorners(bool refine) override { search.Refine = refine; }
    bool GetRefineCorners() const override { return search.Refine; }
    void SetEdgeLevels(int levels) override
    {
        CheckSetting(isEdgeLevels(levels), u"EdgeLevels", levels, u"0 ... 8");
        search.EdgeLevels = levels;
    }
    int GetEdgeLevels() const override { return search.EdgeLevels; }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, fitCut, anyBool);
        SerializeSetting(archive, search.WorkingSize, isWorkingSize);
        SerializeSetting(archive, search.AspectTolerance, isTolerance);
        SerializeSetting(archive, minConfidence, isShare);
        SerializeSetting(archive, cutMargin, isCutMargin);
        SerializeSetting(archive, search.MaxAreaFraction, isMaxArea);
        SerializeSetting(archive, search.AspectRatio, IsAspectRatio);
        SerializeSetting(archive, search.MinAreaFraction, isMinArea);
        SerializeSetting(archive, search.Refine, anyBool);
        SerializeSetting(archive, search.EdgeLevels, isEdgeLevels);
    }

    const CQuadSearch& Search() const { return search; }

private:
    CQuadSearch search;
    bool fitCut = false;
    double minConfidence = 0.5;
    int cutMargin = 0;
};

class CCrop : public ICrop {
public:
    void SetParams(ICropParams* value) override { params = checkedParams(value); }
    BObj::CPtr<IImage> CutPage(IImage* source, ICropHypothesis* hypothesis, ICompoundCoordinatesConverter* converter) override
    {
        if(source == nullptr || hypothesis == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        BObj::CPoint corners[4];
        hypothesis->GetCorners(corners);
        const CQuad quad = QuadOf(corners);
        CheckSetting(IsConvexQuad(quad), u"corners", 0, u"a convex quadrangle with sides of at least one pixel");
        const double ratio = params->GetFitCutToAspectRatio() ? params->GetAspectRatio() : 0.0;
        const BObj::CSize size = NaturalSize(quad, ratio, 16384);
        return CutQuadrangle(*source, quad, size, params->GetCutMargin(), true, converter);
    }
    BObj::CPtr<ICropHypothesis> FindHypothesis(IImage* source, ICropParams* value) override
    {
        if(source == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        params = checkedParams(value);
        const CQuadFound found = findDocument(*source, params->Search());
        const BObj::CPtr<ICropHypothesis> hypothesis = BObj::CreateObject<ICropHypothesis>(u"Image.CropHypothesis");
        const CQuad quad = found.Found ? found.Quad : wholeImage(sizeOf(*source));
        for(int i = 0; i < 4; ++i) {
            hypothesis->SetCorner(i, rounded(quad[i]));
        }
        hypothesis->SetConfidence(found.Confidence);
        hypothesis->SetUnreliable(!found.Found || found.Confidence < params->GetMinConfidence());
        return hypothesis;
    }

private:
    BObj::CPtr<CCropParams> params{new CCropParams};

    static BObj::CPtr<CCropParams> checkedParams(ICropParams* value)
    {
        if(value == nullptr) {
            return BObj::CPtr<CCropParams>(new CCropParams);
        }
        auto* typed = dynamic_cast<CCropParams*>(value);
        if(typed == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return BObj::CPtr<CCropParams>(typed);
    }
};

class CFastCropParams : public IFastCropParams {
public:
    int GetWorkingSize() const override { return workingSize; }
    void SetWorkingSize(int side) override
    {
        CheckSetting(isWorkingSize(side), u"WorkingSize", side, u"64 ... 4096");
        workingSize = side;
    }
    double GetMinAreaFraction() const override { return minAreaFraction; }
    void SetMinAreaFraction(double fraction) override
    {
        CheckSetting(isMinArea(fraction), u"MinAreaFraction", fraction, u"0 ... below 1");
        minAreaFraction = fraction;
    }
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, workingSize, isWorkingSize);
        SerializeSetting(archive, minAreaFraction, isMinArea);
    }

private:
    int workingSize = 400;
    double minAreaFraction = 0.1;
};

class CFastCropHypothesis : public IFastCropHypothesis {
public:
    CFastCropHypothesis(const CQuad& quad, double ratio, double confidence) :
        aspectRatio(ratio), confidence(confidence)
    {
        for(int i = 0; i < 4; ++i) {
            corners[i] = rounded(quad[i]);
        }
    }
    BObj::CPoint GetCorner(int index) const override
    {
        if(index < 0 || index > 3) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return corners[index];
    }
    double GetAspectRatio() const override { return aspectRatio; }
    double GetConfidence() const override { return confidence; }

private:
    BObj::CPoint corners[4];
    const double aspectRatio;
    const double confidence;
};

class CFastCrop : public IFastCrop {
public:
    BObj::CPtr<IFastCropHypothesis> FindHypothesis(IImage* source, IFastCropParams* params) override
    {
        if(source == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CQuadSearch search;
        search.EdgeLevels = 1;
        search.Refine = false;
        if(params != nullptr) {
            search.WorkingSize = params->GetWorkingSize();
            search.MinAreaFraction = params->GetMinAreaFraction();
        } else {
            search.WorkingSize = CFastCropParams().GetWorkingSize();
        }
        const BObj::CSize size = sizeOf(*source);
        const CQuadFound found = findDocument(*source, search);
        if(!found.Found) {
            return BObj::CPtr<IFastCropHypothesis>(new CFastCropHypothesis(wholeImage(size), 0.0, 0.0));
        }
        return BObj::CPtr<IFastCropHypothesis>(
            new CFastCropHypothesis(found.Quad, EstimateAspectRatio(found.Quad, size), found.Confidence));
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CCropParams, u"Image.CropParams");
BOBJ_REGISTER_CLASS(CCrop, u"Image.Crop");
BOBJ_REGISTER_CLASS(CFastCropParams, u"Image.FastCropParams");
BOBJ_REGISTER_CLASS(CFastCrop, u"Image.FastCrop");

} // namespace Image::Detail
