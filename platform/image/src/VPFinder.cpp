// "Image.VPFinder": the vanishing point of one direction of a page from line
// segments and text-line quadrangles. Lines are held in homogeneous
// coordinates about the image's centre (in half diagonals); a random search
// over pairs of lines picks the intersection most of the lines' length points
// at, within an angular tolerance, and least squares over its supporters
// refine it.
#include "GeometryTools.h"
#include "image/LineFinder.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <opencv2/core.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Image::Detail {

namespace {

// Lines whose direction is within this angle of the way to the point support it.
const double supportTolerance = 2.0 * CV_PI / 180;
// A point beyond this many half diagonals is taken for parallel lines.
const double parallelDistance = 200;
const int searchRounds = 600;

struct CWeightedLine {
    cv::Vec3d Line; // a x + b y + c = 0 with a^2 + b^2 = 1
    cv::Point2d Middle;
    cv::Point2d Direction;
    double Weight;
};

class CLineCollector {
public:
    explicit CLineCollector(const BObj::CRect& rect) :
        centre((rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0),
        unit(std::max(1.0, std::hypot(rect.Width(), rect.Height()) / 2))
    {
    }
    void Add(const CFloatPoint& first, const CFloatPoint& second)
    {
        const cv::Point2d p = normalised(first);
        const cv::Point2d q = normalised(second);
        const double length = cv::norm(q - p);
        if(!(length > 1e-6) || !std::isfinite(length)) {
            return;
        }
        const cv::Vec3d line = cv::Vec3d(p.x, p.y, 1).cross(cv::Vec3d(q.x, q.y, 1)) * (1.0 / length);
        lines.push_back(CWeightedLine{line, (p + q) * 0.5, (q - p) * (1.0 / length), length});
    }
    const std::vector<CWeightedLine>& Lines() const { return lines; }
    cv::Point2d ToImage(const cv::Point2d& p) const { return centre + p * unit; }

private:
    const cv::Point2d centre;
    const double unit;
    std::vector<CWeightedLine> lines;

    cv::Point2d normalised(const CFloatPoint& p) const { return (cv::Point2d(p.x, p.y) - centre) * (1.0 / unit); }
};

// The angle between the line and the way from its middle to the point (a
// homogeneous point, possibly at infinity).
double angularError(const CWeightedLine& line, const cv::Vec3d& point)
{
    const cv::Point2d way(point[0] - point[2] * line.Middle.x, point[1] - point[2] * line.Middle.y);
    const double length = cv::norm(way);
    if(length < 1e-12) {
        return 0;
    }
    const double cosine = std::min(1.0, std::fabs(way.dot(line.Direction)) / length);
    return std::acos(cosine);
}

// A line's share in a point: 1 when it points at it exactly, falling to 0 at the tolerance.
double shareOf(const CWeightedLine& line, const cv::Vec3d& point)
{
    const double ratio = angularError(line, point) / supportTolerance;
    return ratio < 1 ? 1 - ratio * ratio : 0.0;
}

// The lines' weight on the point; `supporters` receives each line's weighted share.
double supportOf(const std::vector<CWeightedLine>& lines, const cv::Vec3d& point, std::vector<double>* supporters)
{
    double weight = 0;
    if(supporters != nullptr) {
        supporters->assign(lines.size(), 0.0);
    }
    for(std::size_t i = 0; i < lines.size(); ++i) {
        const double share = lines[i].Weight * shareOf(lines[i], point);
        weight += share;
        if(supporters != nullptr) {
            (*supporters)[i] = share;
        }
    }
    return weight;
}

// The point nearest to all supporting lines: the eigenvector of the least
// eigenvalue of the weighted sum of l l^T.
cv::Vec3d leastSquaresPoint(const std::vector<CWeightedLine>& lines, const std::vector<double>& supporters)
{
    cv::Matx33d sum = cv::Matx33d::zeros();
    for(std::size_t i = 0; i < lines.size(); ++i) {
        sum += supporters[i] * (lines[i].Line * lines[i].Line.t());
    }
    cv::Mat values;
    cv::Mat vectors;
    cv::eigen(cv::Mat(sum), values, vectors);
    return cv::Vec3d(vectors.at<double>(2, 0), vectors.at<double>(2, 1), vectors.at<double>(2, 2));
}

class CRandomPairs {
public:
    explicit CRandomPairs(const std::vector<CWeightedLine>& lines)
    {
        double total = 0;
        for(const CWeightedLine& line : lines) {
            total += line.Weight;
            cumulative.push_back(total);
        }
    }
    std::size_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double u = static_cast<double>(state >> 11) / 9007199254740992.0 * cumulative.back();
        return static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin())
            % cumulative.size();
    }

private:
    std::vector<double> cumulative;
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
};

cv::Vec3d searchPoint(const std::vector<CWeightedLine>& lines)
{
    cv::Vec3d best(0, 0, 1);
    double bestSupport = -1;
    auto tryPair = [&](std::size_t i, std::size_t j) {
        cv::Vec3d point = lines[i].Line.cross(lines[j].Line);
        const double norm = cv::norm(point);
        if(norm < 1e-12) {
            return;
        }
        point *= 1.0 / norm;
        const double support = supportOf(lines, point, nullptr);
        if(support > bestSupport) {
            bestSupport = support;
            best = point;
        }
    };
    if(lines.size() * (lines.size() - 1) / 2 <= searchRounds) {
        for(std::size_t i = 0; i < lines.size(); ++i) {
            for(std::size_t j = i + 1; j < lines.size(); ++j) {
                tryPair(i, j);
            }
        }
    } else {
        CRandomPairs random(lines);
        for(int round = 0; round < searchRounds; ++round) {
            const std::size_t i = random.Next();
            const std::size_t j = random.Next();
            if(i != j) {
                tryPair(i, j);
            }
        }
    }
    return best;
}

long supportingCount(const std::vector<double>& supporters)
{
    return std::count_if(supporters.begin(), supporters.end(), [](double share) { return share > 0; });
}

class CVPFinder : public IVPFinder {
public:
    CVanishingPoint FindVanishingPoint(const BObj::CArray<CFloatQuadrangle>& textLines,
        const BObj::CArray<CFloatSegment>& segments, const BObj::CRect& imageRect, int mode) override
    {
        CheckSetting(mode == 0 || mode == 1, u"mode", mode, u"0 or 1");
        if(imageRect.Width() < 1 || imageRect.Height() < 1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CLineCollector collector(imageRect);
        for(const CFloatSegment& segment : segments) {
            const bool flat = std::fabs(segment.Second.x - segment.First.x) >= std::fabs(segment.Second.y - segment.First.y);
            if(flat == (mode == 0)) {
                collector.Add(segment.First, segment.Second);
            }
        }
        for(const CFloatQuadrangle& quad : textLines) {
            const CFloatPoint* c = quad.Corners;
            if(mode == 0) {
                collector.Add(c[0], c[1]);
                collector.Add(c[3], c[2]);
            } else {
                collector.Add(c[0], c[3]);
                collector.Add(c[1], c[2]);
            }
        }
        return estimate(collector, mode);
    }

private:
    static CVanishingPoint estimate(const CLineCollector& collector, int mode)
    {
        const std::vector<CWeightedLine>& lines = collector.Lines();
        CVanishingPoint answer;
        if(lines.size() < 2) {
            return answer;
        }
        double total = 0;
        for(const CWeightedLine& line : lines) {
            total += line.Weight;
        }
        cv::Vec3d point = searchPoint(lines);
        std::vector<double> supporters;
        double support = supportOf(lines, point, &supporters);
        for(int round = 0; round < 5 && supportingCount(supporters) >= 2; ++round) {
            const cv::Vec3d refined = leastSquaresPoint(lines, supporters);
            std::vector<double> refinedSupporters;
            const double refinedSupport = supportOf(lines, refined, &refinedSupporters);
            if(refinedSupport < support) {
                break;
            }
            point = refined;
            support = refinedSupport;
            supporters.swap(refinedSupporters);
        }
        double inside = 0;
        for(std::size_t i = 0; i < lines.size(); ++i) {
            inside += supporters[i] > 0 ? lines[i].Weight : 0.0;
        }
        answer.Support = inside / total;
        const cv::Point2d planar(point[0], point[1]);
        if(std::fabs(point[2]) * parallelDistance < cv::norm(planar)) {
            // Rightwards for the text lines' direction, downwards for the other.
            cv::Point2d direction = planar * (1.0 / cv::norm(planar));
            if((mode == 0 && direction.x < 0) || (mode == 1 && direction.y < 0)) {
                direction = -direction;
            }
            const cv::Point2d far = collector.ToImage(direction * 2e6);
            answer.Kind = VPK_Parallel;
            answer.X = far.x;
            answer.Y = far.y;
            return answer;
        }
        const cv::Point2d found = collector.ToImage(planar * (1.0 / point[2]));
        answer.X = found.x;
        answer.Y = found.y;
        const long supporting = supportingCount(supporters);
        if(supporting >= 2 && answer.Support >= 0.5) {
            answer.Kind = VPK_Found;
        } else if(supporting >= 2 && answer.Support >= 0.25) {
            answer.Kind = VPK_WeaklySupported;
        } else {
            answer.Kind = VPK_Disagreeing;
        }
        return answer;
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CVPFinder, u"Image.VPFinder");

} // namespace Image::Detail
