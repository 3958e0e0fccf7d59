// "Image.LineFinderNew" and "Image.LineFinderNewParams": line segments over
// OpenCV's line segment detector, strokes from pairs of facing edges,
// collinear pieces joined.
#include "CvImage.h"
#include "GeometryTools.h"
#include "image/LineFinder.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <vector>

namespace Image::Detail {

namespace {

// The values a search runs with. The defaults here also serve a finder without a parameter object,
// and SetScale takes its default from here.
struct CLineFinderSettings {
    int Mode = LFM_EdgesAndStrokes;
    int AngleTolerance = 22;
    double MinLength = 0;
    int Refinement = 1;
    BYTE GradientQuantization = 2;
    double MaxStrokeWidth = 4;
    double DensityThreshold = 0.7;
    double MergeGap = 2;
    // Whole pixels across the line; absorb adds half a pixel when it compares.
    int MergeOffset = 1;
    // Percent of the shorter edge that has to lie beside the other one.
    int MinPairOverlap = 50;
    double MergeAngle = 1;
    int DetectionLevel = 0;
    // Degrees from the horizontal here and from the vertical in the next field. A line passes if
    // it meets either limit, so 90 in one of them accepts every slant.
    int FlatSlantLimit = 90;
    int SteepSlantLimit = 90;
    bool HasMinContrast = false;
    // Read by the search only while HasMinContrast is set.
    double MinContrast = 0;
    double Scale = 0.8;
    double SigmaScale = 0.6;
    BYTE SortByLength = 0;
    // 255 leaves the gradient bound to GradientQuantization alone; lower values raise it, see
    // detectEdges.
    BYTE GradientLevel = 255;
};

// These checks serve both the setters and Serialize, so a changed range applies to both; the range
// texts in the setters have to be changed along with them. The floating-point checks state what is
// accepted, so a NaN, for which every comparison is false, is refused.
bool isMode(int value) { return value >= LFM_Edges && value <= LFM_EdgesAndStrokes; }
// Zero is left out because the detector's gradient bound divides by the sine of this angle.
bool isAngleTolerance(int value) { return value >= 1 && value <= 89; }
bool isLength(double value) { return value >= 0 && value <= 1e6; }
bool isRefinement(int value) { return value >= 0 && value <= 2; }
bool isQuantization(BYTE value) { return value >= 1; }
bool isStrokeWidth(double value) { return value > 0 && value <= 100; }
bool isShare(double value) { return value >= 0 && value <= 1; }
bool isOffset(int value) { return value >= 0 && value <= 100; }
bool isPercent(int value) { return value >= 0 && value <= 100; }
bool isMergeAngle(double value) { return value >= 0 && value <= 45; }
bool isDetectionLevel(int value) { return value >= -10 && value <= 10; }
bool isSlant(int value) { return value >= 0 && value <= 90; }
bool isContrast(double value) { return value >= 0 && value <= 255; }
bool isScale(double value) { return value > 0 && value <= 1; }
bool isSigmaScale(double value) { return value > 0 && value <= 10; }
bool isFlag(BYTE value) { return value <= 1; }
// Accepts everything; it is there because SerializeSetting is given a check for each field.
bool anyByte(BYTE) { return true; }

// The parameter object: one settings structure behind checked setters. A search copies the
// structure when it starts, so a later change takes effect with the next search.
class CLineFinderNewParams : public ILineFinderNewParams {
public:
    int GetMode() const override { return s.Mode; }
    void SetMode(int value) override { set(s.Mode, value, isMode(value), u"Mode", u"0 ... 2"); }
    int GetAngleTolerance() const override { return s.AngleTolerance; }
    void SetAngleTolerance(int value) override
    {
        set(s.AngleTolerance, value, isAngleTolerance(value), u"AngleTolerance", u"1 ... 89");
    }
    double GetMinLength() const override { return s.MinLength; }
    void SetMinLength(double value) override { set(s.MinLength, value, isLength(value), u"MinLength", u"0 ... 1000000"); }
    int GetRefinement() const override { return s.Refinement; }
    void SetRefinement(int value) override { set(s.Refinement, value, isRefinement(value), u"Refinement", u"0 ... 2"); }
    BYTE GetGradientQuantization() const override { return s.GradientQuantization; }
    void SetGradientQuantization(BYTE value) override
    {
        set(s.GradientQuantization, value, isQuantization(value), u"GradientQuantization", u"1 ... 255");
    }
    double GetMaxStrokeWidth() const override { return s.MaxStrokeWidth; }
    void SetMaxStrokeWidth(double value) override
    {
        set(s.MaxStrokeWidth, value, isStrokeWidth(value), u"MaxStrokeWidth", u"above 0, at most 100");
    }
    double GetDensityThreshold() const override { return s.DensityThreshold; }
    void SetDensityThreshold(double value) override
    {
        set(s.DensityThreshold, value, isShare(value), u"DensityThreshold", u"0 ... 1");
    }
    double GetMergeGap() const override { return s.MergeGap; }
    void SetMergeGap(double value) override { set(s.MergeGap, value, isLength(value), u"MergeGap", u"0 ... 1000000"); }
    int GetMergeOffset() const override { return s.MergeOffset; }
    void SetMergeOffset(int value) override { set(s.MergeOffset, value, isOffset(value), u"MergeOffset", u"0 ... 100"); }
    int GetMinPairOverlap() const override { return s.MinPairOverlap; }
    void SetMinPairOverlap(int value) override
    {
        set(s.MinPairOverlap, value, isPercent(value), u"MinPairOverlap", u"0 ... 100");
    }
    double GetMergeAngle() const override { return s.MergeAngle; }
    void SetMergeAngle(double value) override { set(s.MergeAngle, value, isMergeAngle(value), u"MergeAngle", u"0 ... 45"); }
    int GetDetectionLevel() const override { return s.DetectionLevel; }
    void SetDetectionLevel(int value) override
    {
        set(s.DetectionLevel, value, isDetectionLevel(value), u"DetectionLevel", u"-10 ... 10");
    }
    int GetFlatSlantLimit() const override { return s.FlatSlantLimit; }
    void SetFlatSlantLimit(int value) override { set(s.FlatSlantLimit, value, isSlant(value), u"FlatSlantLimit", u"0 ... 90"); }
    int GetSteepSlantLimit() const override { return s.SteepSlantLimit; }
    void SetSteepSlantLimit(int value) override
    {
        set(s.SteepSlantLimit, value, isSlant(value), u"SteepSlantLimit", u"0 ... 90");
    }
    // The result tells whether a limit is set; the argument is written in both cases.
    bool GetMinContrast(double& contrast) const override
    {
        contrast = s.MinContrast;
        return s.HasMinContrast;
    }
    void SetMinContrast(const double* value) override
    {
        // Null removes the limit and puts the stored value back to 0.
        if(value == nullptr) {
            s.HasMinContrast = false;
            s.MinContrast = 0;
            return;
        }
        set(s.MinContrast, *value, isContrast(*value), u"MinContrast", u"0 ... 255");
        // Comes after the check, so a value refused there with an exception does not switch the
        // limit on.
        s.HasMinContrast = true;
    }
    void SetScale(const double* value) override
    {
        // Null stands for the default, 0.8, taken from a fresh settings structure so that the
        // number is written in one place only.
        const double scale = value != nullptr ? *value : CLineFinderSettings().Scale;
        set(s.Scale, scale, isScale(scale), u"Scale", u"above 0, at most 1");
    }
    double GetScale() const override { return s.Scale; }
    double GetSigmaScale() const override { return s.SigmaScale; }
    void SetSigmaScale(double value) override
    {
        set(s.SigmaScale, value, isSigmaScale(value), u"SigmaScale", u"above 0, at most 10");
    }
    void SetSortByLength(BYTE value) override { set(s.SortByLength, value, isFlag(value), u"SortByLength", u"0 or 1"); }
    BYTE GetSortByLength() const override { return s.SortByLength; }
    void SetGradientLevel(BYTE value) override { s.GradientLevel = value; }
    BYTE GetGradientLevel() const override { return s.GradientLevel; }

    // The order of the calls is the layout of the archive. Moving, adding or removing a field
    // changes that layout and calls for a new version number.
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, s.Mode, isMode);
        SerializeSetting(archive, s.AngleTolerance, isAngleTolerance);
        SerializeSetting(archive, s.MinLength, isLength);
        SerializeSetting(archive, s.Refinement, isRefinement);
        SerializeSetting(archive, s.GradientQuantization, isQuantization);
        SerializeSetting(archive, s.MaxStrokeWidth, isStrokeWidth);
        SerializeSetting(archive, s.DensityThreshold, isShare);
        SerializeSetting(archive, s.MergeGap, isLength);
        SerializeSetting(archive, s.MergeOffset, isOffset);
        SerializeSetting(archive, s.MinPairOverlap, isPercent);
        SerializeSetting(archive, s.MergeAngle, isMergeAngle);
        SerializeSetting(archive, s.DetectionLevel, isDetectionLevel);
        SerializeSetting(archive, s.FlatSlantLimit, isSlant);
        SerializeSetting(archive, s.SteepSlantLimit, isSlant);
        SerializeSetting(archive, s.HasMinContrast, [](bool) { return true; });
        SerializeSetting(archive, s.MinContrast, isContrast);
        SerializeSetting(archive, s.Scale, isScale);
        SerializeSetting(archive, s.SigmaScale, isSigmaScale);
        SerializeSetting(archive, s.SortByLength, isFlag);
        SerializeSetting(archive, s.GradientLevel, anyByte);
    }

    const CLineFinderSettings& Settings() const { return s; }

private:
    CLineFinderSettings s;

    // Checks before it assigns, so a value refused with an exception leaves the field as it was.
    // The value is widened to double for the check, which suits all the field types used here.
    template<class T, class TValue>
    static void set(T& field, TValue value, bool allowed, const char16_t* name, const char16_t* range)
    {
        CheckSetting(allowed, name, static_cast<double>(value), range);
        field = static_cast<T>(value);
    }
};

// A line while the finder works on it. Polarity: for an edge, the side of
// its direction where the dark area lies (+1 the screen's clockwise
// normal); 0 for a stroke.
struct CWorkLine {
    cv::Point2d A;
    cv::Point2d B;
    int Polarity = 0;
    // Distance between the two edges of a stroke; stays 0 for an edge.
    double Width = 0;
    double Contrast = 0;
    // The separate segments the line was joined from, ordered from A to B. There is at least one:
    // detectEdges and pairStrokes each add the first, and absorb appends those of the line it
    // takes in.
    std::vector<std::pair<cv::Point2d, cv::Point2d>> Pieces;

    double Length() const { return cv::norm(B - A); }
    // The lower bound avoids a division by zero; a line without length gets a zero vector instead
    // of NaN.
    cv::Point2d Direction() const { return (B - A) * (1.0 / std::max(1e-12, Length())); }
    cv::Point2d Normal() const
    {
        const cv::Point2d d = Direction();
        // The direction turned by a quarter. For a line running right, (1, 0), it is (0, 1), which
        // points down on the screen because y grows downwards.
        return cv::Point2d(-d.y, d.x);
    }
    cv::Point2d Middle() const { return (A + B) * 0.5; }
};

double sampleAt(const cv::Mat& brightness, const cv::Point2d& p)
{
    // Pixel centres lie at halves, so 3.5 is the centre of pixel 3 and 10.2 falls into pixel 10.
    // Points outside the picture take the nearest border pixel, which lets callers sample beside a
    // line at the margin.
    const int x = std::clamp(static_cast<int>(std::lround(p.x - 0.5)), 0, brightness.cols - 1);
    const int y = std::clamp(static_cast<int>(std::lround(p.y - 0.5)), 0, brightness.rows - 1);
    return brightness.at<BYTE>(y, x);
}

// Mean brightness at the offset from the line (along its normal), sampled every two pixels.
double meanBeside(const cv::Mat& brightness, const CWorkLine& line, double offset)
{
    const cv::Point2d shift = line.Normal() * offset;
    // A length of 9 gives 4 samples, at 1/8, 3/8, 5/8 and 7/8 of the line. Anything shorter than 4
    // pixels gets a single sample at its middle, so the division below never meets 0.
    const int count = std::max(1, static_cast<int>(line.Length() / 2));
    double sum = 0;
    for(int i = 0; i < count; ++i) {
        const double t = (i + 0.5) / count;
        sum += sampleAt(brightness, line.A + (line.B - line.A) * t + shift);
    }
    return sum / count;
}

// For a stroke, how much darker its centre is than the mean of both sides: sides of 200 and 220
// around 60 give 150. For an edge, the absolute difference between its two sides.
double contrastOf(const cv::Mat& brightness, const CWorkLine& line)
{
    if(line.Polarity == 0) {
        // Two pixels beyond the stroke's edge: a stroke 3 wide is compared with the brightness 3.5
        // pixels from its centre line.
        const double side = line.Width / 2 + 2;
        return (meanBeside(brightness, line, side) + meanBeside(brightness, line, -side)) / 2
            - meanBeside(brightness, line, 0);
    }
    return std::fabs(meanBeside(brightness, line, 2) - meanBeside(brightness, line, -2));
}

// The segment detector of a finder, kept from one search to the next while
// its settings stay: a detector keeps its work buffers, which a new one
// would allocate (and the system map) again.
struct CEdgeDetector {
    cv::Ptr<cv::LineSegmentDetector> Detector;
    // The arguments Detector was created with, in the order detectEdges lists them.
    std::vector<double> Settings;
};

// Runs the detector and turns its segments into work lines in the module's coordinates, each with
// its dark side determined and itself as its only piece.
std::vector<CWorkLine> detectEdges(const cv::Mat& brightness, const CLineFinderSettings& s, CEdgeDetector& cache)
{
    const double angle = s.AngleTolerance;
    // The detector's gradient bound is quantisation / sin(angle); a gradient
    // level raises the quantisation so that the bound is at least 255 - level.
    const double sine = std::sin(angle * CV_PI / 180);
    // With a tolerance of 22 degrees the sine is about 0.375. Level 255 leaves the quantization at
    // 2, a bound of about 5.3; level 155 gives 100 * 0.375 = 37.5, a bound of 100.
    const double quantization = std::max<double>(s.GradientQuantization, (255 - s.GradientLevel) * sine);
    const int refinement = s.Refinement == 0 ? cv::LSD_REFINE_NONE
        : (s.Refinement == 1 ? cv::LSD_REFINE_STD : cv::LSD_REFINE_ADV);
    std::vector<cv::Vec4f> found;
    GuardPixelWork([&] {
        // Every creation argument that can vary must be in this list. One left out would let a
        // detector with an outdated value be used again; the fixed last argument needs no entry.
        const std::vector<double> settings = {static_cast<double>(refinement), s.Scale, s.SigmaScale, quantization,
            angle, static_cast<double>(s.DetectionLevel), s.DensityThreshold};
        if(cache.Detector.empty() || cache.Settings != settings) {
            cache.Detector = cv::createLineSegmentDetector(refinement, s.Scale, s.SigmaScale, quantization, angle,
                s.DetectionLevel, s.DensityThreshold, 1024);
            cache.Settings = settings;
        }
        cache.Detector->detect(brightness, found);
    });
    std::vector<CWorkLine> edges;
    for(const cv::Vec4f& f : found) {
        // The detector puts pixel centres at whole values, the module at halves.
        CWorkLine line;
        line.A = cv::Point2d(f[0] + 0.5, f[1] + 0.5);
        line.B = cv::Point2d(f[2] + 0.5, f[3] + 0.5);
        // A segment without length has no direction or normal, so neither its dark side nor its
        // angle could be found.
        if(line.Length() < 1e-6) {
            continue;
        }
        const cv::Point2d n = line.Normal() * 1.5;
        // Compares the brightness 1.5 pixels to either side of the middle. For an edge running
        // right, 40 below and 200 above give +1. Equal values also count as +1, because 0 is
        // reserved for strokes.
        line.Polarity = sampleAt(brightness, line.Middle() + n) <= sampleAt(brightness, line.Middle() - n) ? 1 : -1;
        line.Pieces.emplace_back(line.A, line.B);
        edges.push_back(line);
    }
    return edges;
}

// Projects b onto a and divides the common stretch by the shorter length. With a from 0 to 10 and
// b from 6 to 12 the stretch is 4 and the share 4 / 6 = 0.67. The ends of b may come in either
// order, as facing edges run in opposite directions. Lines that lie apart give a negative share.
double overlapShare(const CWorkLine& a, const CWorkLine& b)
{
    const cv::Point2d d = a.Direction();
    const double s0 = (b.A - a.A).dot(d);
    const double s1 = (b.B - a.A).dot(d);
    const double overlap = std::min(a.Length(), std::max(s0, s1)) - std::max(0.0, std::min(s0, s1));
    return overlap / std::max(1e-9, std::min(a.Length(), b.Length()));
}

// Two facing edges of opposite directions whose dark sides face each other
// make a stroke: its centre line spans both edges.
std::vector<CWorkLine> pairStrokes(std::vector<CWorkLine>& edges, const CLineFinderSettings& s,
    std::vector<bool>& paired)
{
    // Facing edges may deviate by up to 5 degrees from running exactly opposite.
    const double parallel = std::cos(5.0 * CV_PI / 180);
    struct CPair {
        double Distance;
        std::size_t First;
        std::size_t Second;
    };
    std::vector<CPair> pairs;
    for(std::size_t i = 0; i < edges.size(); ++i) {
        for(std::size_t j = i + 1; j < edges.size(); ++j) {
            const CWorkLine& a = edges[i];
            const CWorkLine& b = edges[j];
            if(a.Direction().dot(b.Direction()) > -parallel) {
                continue;
            }
            // Signed distances, each along the edge's own normal. Multiplied by the polarity they
            // are positive only if the other edge lies on the dark side. Take a at y = 10 running
            // right and b at y = 13 running left, dark between them: both polarities are +1, both
            // distances 3, and the pair passes with width 3. A light stripe between dark areas
            // turns both polarities to -1 and fails.
            const double across = (b.Middle() - a.Middle()).dot(a.Normal());
            const double backAcross = (a.Middle() - b.Middle()).dot(b.Normal());
            if(std::fabs(across) > s.MaxStrokeWidth || across * a.Polarity <= 0 || backAcross * b.Polarity <= 0) {
                continue;
            }
            if(overlapShare(a, b) * 100 < s.MinPairOverlap) {
                continue;
            }
            pairs.push_back(CPair{std::fabs(across), i, j});
        }
    }
    // The closest pairs choose first and each edge is used once, so an edge between two candidates
    // goes to the nearer one.
    std::sort(pairs.begin(), pairs.end(), [](const CPair& x, const CPair& y) { return x.Distance < y.Distance; });
    // Indexed like edges; Find uses the same indices to pick the edges left over, so edges must
    // keep its order until then.
    paired.assign(edges.size(), false);
    std::vector<CWorkLine> strokes;
    for(const CPair& pair : pairs) {
        if(paired[pair.First] || paired[pair.Second]) {
            continue;
        }
        paired[pair.First] = paired[pair.Second] = true;
        const CWorkLine& a = edges[pair.First];
        const CWorkLine& b = edges[pair.Second];
        // The directions are nearly opposite, so their difference is the averaged direction with a
        // length close to 2; it cannot be zero.
        cv::Point2d axis = a.Direction() - b.Direction();
        axis *= 1.0 / cv::norm(axis);
        const cv::Point2d centre = (a.Middle() + b.Middle()) * 0.5;
        // The extent of all four ends along the axis, measured from the common centre. Edges from
        // 0 to 10 and from 4 to 14 have their centre at 7 and reach from -7 to 7, so the stroke
        // runs from 0 to 14.
        double low = 0;
        double high = 0;
        for(const cv::Point2d& p : {a.A, a.B, b.A, b.B}) {
            const double t = (p - centre).dot(axis);
            low = std::min(low, t);
            high = std::max(high, t);
        }
        CWorkLine stroke;
        stroke.A = centre + axis * low;
        stroke.B = centre + axis * high;
        // Polarity is left at 0, which is what marks the line as a stroke from here on.
        stroke.Width = pair.Distance;
        stroke.Pieces.emplace_back(stroke.A, stroke.B);
        strokes.push_back(stroke);
    }
    return strokes;
}

// First end left of the second (above it on a vertical line); an edge's
// polarity follows its direction.
void orient(CWorkLine& line)
{
    const cv::Point2d d = line.B - line.A;
    if(d.x < 0 || (d.x == 0 && d.y < 0)) {
        std::swap(line.A, line.B);
        line.Polarity = -line.Polarity;
        for(auto& piece : line.Pieces) {
            std::swap(piece.first, piece.second);
        }
        // Each piece was turned round above; reversing the list as well keeps the pieces in order
        // from A to B.
        std::reverse(line.Pieces.begin(), line.Pieces.end());
    }
}

// Whether `other` continues `line` within the joining settings; if so, `line` takes it.
bool absorb(CWorkLine& line, const CWorkLine& other, const CLineFinderSettings& s)
{
    // Keeps strokes apart from edges, and edges with the dark area on opposite sides apart from
    // each other.
    if(line.Polarity != other.Polarity) {
        return false;
    }
    const cv::Point2d d = line.Direction();
    const double cosine = std::fabs(d.dot(other.Direction()));
    // The small slack lets exactly parallel lines pass at a MergeAngle of 0 in spite of rounding.
    if(cosine < std::cos(s.MergeAngle * CV_PI / 180) - 1e-12) {
        return false;
    }
    const cv::Point2d n = line.Normal();
    const double offset = s.MergeOffset + 0.5;
    // Both ends must lie close to the line extended to infinity; with the default offset of 1 that
    // means within 1.5 pixels.
    if(std::fabs((other.A - line.A).dot(n)) > offset || std::fabs((other.B - line.A).dot(n)) > offset) {
        return false;
    }
    const double s0 = (other.A - line.A).dot(d);
    const double s1 = (other.B - line.A).dot(d);
    // The free distance along the line, negative when the two overlap. For a length of 10, a piece
    // from 11.5 to 15 leaves a gap of 1.5 and is taken at the default limit of 2; one from -5 to
    // -3 leaves 3 and is not.
    const double gap = std::max(std::min(s0, s1) - line.Length(), -std::max(s0, s1));
    if(gap > s.MergeGap) {
        return false;
    }
    // The extents and the total length are measured from the old A, so they have to be worked out
    // before the ends are replaced.
    const double low = std::min({0.0, s0, s1});
    const double high = std::max({line.Length(), s0, s1});
    const double total = line.Length() + other.Length();
    // The joined line runs through the length-weighted middle across.
    const double shift = ((other.Middle() - line.A).dot(n)) * other.Length() / total;
    const cv::Point2d origin = line.A + n * shift;
    line.Width = std::max(line.Width, other.Width);
    line.Pieces.insert(line.Pieces.end(), other.Pieces.begin(), other.Pieces.end());
    line.A = origin + d * low;
    line.B = origin + d * high;
    // Restores the order of the pieces along the line, which the list of points in CFoundLine
    // relies on.
    std::sort(line.Pieces.begin(), line.Pieces.end(), [&](const auto& x, const auto& y) {
        return (x.first - line.A).dot(d) < (y.first - line.A).dot(d);
    });
    return true;
}

// Joins lines in place until nothing more fits. Starting with the longest lets long lines take in
// short ones, and the result keeps the more reliable direction of the long line.
void joinCollinear(std::vector<CWorkLine>& lines, const CLineFinderSettings& s)
{
    std::stable_sort(lines.begin(), lines.end(), [](const CWorkLine& a, const CWorkLine& b) {
        return a.Length() > b.Length();
    });
    // Directions are kept beside the lines so that most pairs are turned
    // down by one product.
    const double parallel = std::cos(s.MergeAngle * CV_PI / 180) - 1e-12;
    std::vector<cv::Point2d> directions;
    for(const CWorkLine& line : lines) {
        directions.push_back(line.Direction());
    }
    // A line that has grown may now reach one it was too far from before, so the passes repeat
    // until one joins nothing. Each join removes a line, so the loop ends.
    for(bool changed = true; changed;) {
        changed = false;
        for(std::size_t i = 0; i < lines.size(); ++i) {
            for(std::size_t j = i + 1; j < lines.size();) {
                // The first two conditions repeat tests of absorb as a cheap filter and must stay
                // no stricter than those.
                if(lines[i].Polarity == lines[j].Polarity && std::fabs(directions[i].dot(directions[j])) >= parallel
                    && absorb(lines[i], lines[j], s)) {
                    // Lines and directions are erased together to keep their indices equal. j is
                    // not advanced, because the next line has moved into its place.
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
                    directions.erase(directions.begin() + static_cast<std::ptrdiff_t>(j));
                    directions[i] = lines[i].Direction();
                    changed = true;
                } else {
                    ++j;
                }
            }
        }
    }
}

// Slant from the horizontal, 0 ... 90 degrees.
double slantOf(const CWorkLine& line)
{
    const cv::Point2d d = line.B - line.A;
    return std::atan2(std::fabs(d.y), std::fabs(d.x)) * 180 / CV_PI;
}

// The final filter, applied to joined lines, so MinLength is compared with the length after
// joining. Contrast has to be filled in before the call.
bool keep(const CWorkLine& line, const CLineFinderSettings& s, const IRegion* region)
{
    const double slant = slantOf(line);
    // With both limits at 10, a slant of 45 exceeds each and is dropped, while 85 passes because
    // it is only 5 degrees from the vertical.
    if(line.Length() < s.MinLength || (slant > s.FlatSlantLimit && 90 - slant > s.SteepSlantLimit)) {
        return false;
    }
    if(s.HasMinContrast && line.Contrast < s.MinContrast) {
        return false;
    }
    const cv::Point2d middle = line.Middle();
    // Only the pixel containing the middle counts, (12, 3) for a middle of (12.7, 3.2), so a kept
    // line may reach out of the region. Without a region every position is accepted.
    return region == nullptr
        || region->ContainsPoint(BObj::CPoint(static_cast<int>(std::floor(middle.x)), static_cast<int>(std::floor(middle.y))));
}

BObj::CPoint rounded(const cv::Point2d& p)
{
    return BObj::CPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

CFloatPoint floatPoint(const cv::Point2d& p)
{
    return CFloatPoint{p.x, p.y};
}

// One line of the result. It holds its own copy of the work line and refers to nothing in the
// finder.
class CFoundLine : public IFoundLine {
public:
    explicit CFoundLine(CWorkLine found) : line(std::move(found)) {}
    void GetEnds(BObj::CPoint& first, BObj::CPoint& second) const override
    {
        first = rounded(line.A);
        second = rounded(line.B);
    }
    CFloatPoint GetFirst() const override { return floatPoint(line.A); }
    CFloatPoint GetSecond() const override { return floatPoint(line.B); }
    double GetLength() const override { return line.Length(); }
    double GetAngle() const override
    {
        // The y difference is reversed so that angles grow anticlockwise on the screen, and the
        // result is brought into 0 up to but not including 180. A line falling from (0, 0) to (10,
        // 10) gives -45 and so 135.
        const double degrees = std::atan2(line.A.y - line.B.y, line.B.x - line.A.x) * 180 / CV_PI;
        return degrees < 0 ? degrees + 180 : (degrees >= 180 ? degrees - 180 : degrees);
    }
    double GetWidth() const override { return line.Width; }
    bool IsStroke() const override { return line.Polarity == 0; }
    double GetContrast() const override { return line.Contrast; }
    int GetPiecesCount() const override { return static_cast<int>(line.Pieces.size()); }
    void GetPiece(int index, CFloatPoint& first, CFloatPoint& second) const override
    {
        if(index < 0 || index >= GetPiecesCount()) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        first = floatPoint(line.Pieces[static_cast<std::size_t>(index)].first);
        second = floatPoint(line.Pieces[static_cast<std::size_t>(index)].second);
    }
    double GetDistance(const CFloatPoint& point) const override
    {
        const cv::Point2d p(point.x, point.y);
        // Clamping the foot of the perpendicular to the line's ends makes this the distance to the
        // segment. For a line from (0, 0) to (10, 0) the point (13, 4) is measured from the end
        // (10, 0) and gives 5.
        const double t = std::clamp((p - line.A).dot(line.Direction()), 0.0, line.Length());
        return cv::norm(p - (line.A + line.Direction() * t));
    }
    // The two ends of the line plus two points for each gap between pieces: n pieces give 2 + 2 *
    // (n - 1) = 2n. GetPoints has to add exactly this many.
    int GetPointsCount() const override { return 2 * GetPiecesCount(); }
    void GetPoints(BObj::CArray<CFloatPoint>& points) const override
    {
        points.DeleteAll();
        points.Add(floatPoint(line.A));
        for(std::size_t i = 0; i < line.Pieces.size(); ++i) {
            // The first piece's start and the last piece's end are left out, because the ends of
            // the joined line stand in for them. The points then alternate between the start and
            // the end of a drawn part.
            if(i > 0) {
                points.Add(floatPoint(line.Pieces[i].first));
            }
            if(i + 1 < line.Pieces.size()) {
                points.Add(floatPoint(line.Pieces[i].second));
            }
        }
        points.Add(floatPoint(line.B));
    }

private:
    CWorkLine line;
};

class CLineFinderNew : public ILineFinderNew {
public:
    void SetParams(ILineFinderNewParams* value) override
    {
        // Find reads the settings through the concrete class, so another implementation of the
        // interface is refused here. Null is allowed and means the defaults.
        if(value != nullptr && dynamic_cast<CLineFinderNewParams*>(value) == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        params = value;
    }
    // Detects edges, pairs them into strokes if the mode asks for it, turns them to a common
    // direction, joins, measures, filters and stores them. The order matters: joining needs
    // oriented lines, and measuring and filtering need joined ones.
    void Find(IImage* image, const int* mode, const IRegion* region) override
    {
        if(image == nullptr || mode == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CheckSetting(isMode(*mode), u"mode", *mode, u"0 ... 2");
        const CLineFinderSettings s = params.IsNull() ? CLineFinderSettings()
            : dynamic_cast<const CLineFinderNewParams&>(*params).Settings();
        double scale = 1;
        const cv::Mat brightness = ReadBrightness(*image, 1 << 30, scale);
        std::vector<CWorkLine> edges = detectEdges(brightness, s, edgeDetector);
        std::vector<CWorkLine> work;
        if(*mode == LFM_Edges) {
            work = edges;
        } else {
            std::vector<bool> paired;
            work = pairStrokes(edges, s, paired);
            if(*mode == LFM_EdgesAndStrokes) {
                for(std::size_t i = 0; i < edges.size(); ++i) {
                    // Edges that went into a stroke are left out, so the same mark is not reported
                    // twice.
                    if(!paired[i]) {
                        work.push_back(edges[i]);
                    }
                }
            }
        }
        for(CWorkLine& line : work) {
            orient(line);
        }
        joinCollinear(work, s);
        // Only now is the previous result dropped; an exception during detection or joining leaves
        // it in place.
        lines.clear();
        std::vector<CWorkLine> kept;
        for(CWorkLine& line : work) {
            line.Contrast = contrastOf(brightness, line);
            if(keep(line, s, region)) {
                kept.push_back(line);
            }
        }
        // Without this the lines keep the order joinCollinear left them in, by their length before
        // joining; joined lines can therefore stand out of order.
        if(s.SortByLength != 0) {
            std::stable_sort(kept.begin(), kept.end(), [](const CWorkLine& a, const CWorkLine& b) {
                return a.Length() > b.Length();
            });
        }
        for(CWorkLine& line : kept) {
            lines.emplace_back(new CFoundLine(std::move(line)));
        }
    }
    BObj::CPtr<ILineFinderNewParams> GetParams() const override { return params; }
    int GetLinesCount() const override { return static_cast<int>(lines.size()); }
    void GetLines(BObj::CArray<BObj::CPtr<IFoundLine>>& result) const override
    {
        // Replaces whatever the array held; the array then refers to the same line objects as the
        // finder.
        result.DeleteAll();
        for(const auto& line : lines) {
            result.Add(line);
        }
    }

private:
    // The caller's object itself and not a copy, so changes made to it after SetParams count in
    // the next search.
    BObj::CPtr<ILineFinderNewParams> params;
    std::vector<BObj::CPtr<IFoundLine>> lines;
    // Carried over between searches, so a search changes the finder beyond its list of lines.
    CEdgeDetector edgeDetector;
};

} // namespace

BOBJ_REGISTER_CLASS(CLineFinderNewParams, u"Image.LineFinderNewParams");
BOBJ_REGISTER_CLASS(CLineFinderNew, u"Image.LineFinderNew");

} // namespace Image::Detail
