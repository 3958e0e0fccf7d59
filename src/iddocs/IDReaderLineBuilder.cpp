#include "iddocs/IDReaderLineBuilder.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReaderContext.h"
#include "iddocs/IDReaderResultBuilder.h"
#include "geometry/FloatLine.h"
#include "geometry/FloatVector.h"
#include "geometry/Intersections.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Image::IDReader {

namespace {

using Zentrope::Geometry::CFloatLine;
using Zentrope::Geometry::CFloatSegment;
using Zentrope::Geometry::CFloatVector;

constexpr double MaxAngleDeviation = std::numbers::pi / 20;
constexpr double MaxAngleVariance = MaxAngleDeviation * MaxAngleDeviation;
constexpr double FitRegularisation = 2.220446049250313e-15;
constexpr double MinLineB = 1e-8;
constexpr double MinHomogeneousW = 1e-8;
constexpr double EnlargementShare = 0.15;

// The edge's signed angle from the x axis.
double edgeAngle(const CFPoint& from, const CFPoint& to)
{
    return Zentrope::Geometry::GetSignedAngle(CFloatVector(1.0, 0.0), CFloatVector(from, to));
}

// y = a·x + b through the points by least squares, as a·x - y + b = 0.
CFloatLine fitLine(const BObj::CArray<CFPoint>& points)
{
    const double n = points.Size();
    double sx = 0.0;
    double sy = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    for(int i = 0; i < points.Size(); ++i) {
        sx += points[i].x;
        sy += points[i].y;
        sxx += points[i].x * points[i].x;
        sxy += points[i].x * points[i].y;
    }
    const double d = n * sxx - sx * sx + FitRegularisation;
    const double a = (n * sxy - sx * sy) / d;
    const double b = (sy * sxx - sx * sxy) / d;
    return CFloatLine(a, -1.0, b);
}

double lineYAt(const CFloatLine& line, double x)
{
    BObjAssert(std::fabs(line.B()) > MinLineB);
    return -(line.A() * x + line.C()) / line.B();
}

// The perpendicular of the middle line through the point where the segment
// between the top line at xTop and the bottom line at xBottom meets it.
CFloatLine endLine(const CFloatLine& top, const CFloatLine& bottom, const CFloatLine& middle, double xTop,
    double xBottom)
{
    const CFloatSegment segment(CFPoint(xTop, lineYAt(top, xTop)), CFPoint(xBottom, lineYAt(bottom, xBottom)));
    return Zentrope::Geometry::GetPerpendicular(middle, Zentrope::Geometry::GetIntersection(segment, middle));
}

CFPoint corner(const CFloatLine& l1, const CFloatLine& l2)
{
    const Zentrope::Geometry::CHomogeneousPoint h = Zentrope::Geometry::IntersectLinesHomogeneous(l1, l2);
    BObjAssert(h.w > MinHomogeneousW);
    return CFPoint(h.x / h.w, h.y / h.w);
}

CClassification meanClassification(const BObj::CArray<CFieldLineCandidate>& row, int classCount)
{
    BObj::CFastArray<double, 20> sum;
    sum.Add(0.0, classCount);
    for(int i = 0; i < row.Size(); ++i) {
        AddProbabilities(sum, row[i].Classification.Probabilities);
    }
    DivideProbabilities(sum, row.Size());
    return CClassification(sum);
}

// The page of the current image context; an index outside its pages is an internal error.
const CPageContext& pageContext(const CContext& context, int pageIndex)
{
    const BObj::CPtr<CImageContext>& imageContext = context.GetImageContext();
    BObjAssert(imageContext != nullptr);
    return *imageContext->GetPage(pageIndex);
}

CFloatVector unit(const CFPoint& from, const CFPoint& to)
{
    return CFloatVector(from, to).GetNormalized();
}

double distance(const CFPoint& a, const CFPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Page frame to the frame turned for vertical text, and back.
CFPoint toTurnedFrame(const CFPoint& p, double pageWidth)
{
    return CFPoint(p.y, pageWidth - p.x);
}

CFPoint fromTurnedFrame(const CFPoint& p, double pageWidth)
{
    return CFPoint(pageWidth - p.y, p.x);
}

} // namespace

TLineOrientation DecideLineOrientation(const BObj::CArray<CFieldLineCandidate>& candidates)
{
    BObjAssert(candidates.Size() > 0);
    double sum = 0.0;
    double sumOfSquares = 0.0;
    for(int i = 0; i < candidates.Size(); ++i) {
        const CFloatQuadrangle& q = candidates[i].Quadrangle;
        const double angle = (edgeAngle(q[3], q[2]) + edgeAngle(q[0], q[1])) * 0.5;
        sum += angle;
        sumOfSquares += angle * angle;
    }
    const double n = candidates.Size();
    const double mean = sum / n;
    const double variance = sumOfSquares / n - mean * mean;
    if(variance > MaxAngleVariance) {
        return LO_None;
    }
    if(std::fabs(mean) < MaxAngleDeviation) {
        return LO_Horizontal;
    }
    if(std::fabs(mean - std::numbers::pi / 2) < MaxAngleDeviation) {
        return LO_Vertical;
    }
    return LO_None;
}

CFieldLine BuildRowLine(const BObj::CArray<CFieldLineCandidate>& row)
{
    BObjAssert(row.Size() > 0);
    BObj::CArray<CFPoint> topPoints;
    BObj::CArray<CFPoint> bottomPoints;
    double leftTop = row[0].Quadrangle[0].x;
    double leftBottom = row[0].Quadrangle[3].x;
    double rightTop = row[0].Quadrangle[1].x;
    double rightBottom = row[0].Quadrangle[2].x;
    for(int i = 0; i < row.Size(); ++i) {
        const CFloatQuadrangle& q = row[i].Quadrangle;
        topPoints.Add(q[0]);
        topPoints.Add(q[1]);
        bottomPoints.Add(q[3]);
        bottomPoints.Add(q[2]);
        leftTop = std::min(leftTop, q[0].x);
        leftBottom = std::min(leftBottom, q[3].x);
        rightTop = std::max(rightTop, q[1].x);
        rightBottom = std::max(rightBottom, q[2].x);
    }
    const CFloatLine top = fitLine(topPoints);
    const CFloatLine bottom = fitLine(bottomPoints);
    const CFloatLine middle = Zentrope::Geometry::GetBisector(bottom, top, true);
    const CFloatLine left = endLine(top, bottom, middle, leftTop, leftBottom);
    const CFloatLine right = endLine(top, bottom, middle, rightTop, rightBottom);
    return CFieldLine{{corner(top, left), corner(top, right), corner(bottom, right), corner(bottom, left)},
        meanClassification(row, row[0].Classification.Probabilities.Size())};
}

void GroupCandidatesIntoLines(BObj::CArray<CFieldLineCandidate>& candidates, BObj::CArray<CFieldLine>& lines)
{
    BObjAssert(lines.Size() == 0);
    BObjAssert(candidates.Size() > 0);
    double height = 0.0;
    for(int i = 0; i < candidates.Size(); ++i) {
        CFieldLineCandidate& c = candidates[i];
        const CFloatQuadrangle& q = c.Quadrangle;
        height += ((q[3].y - q[0].y) + (q[2].y - q[1].y)) * 0.5;
        c.Key = (q[0].y + q[1].y + q[2].y + q[3].y) * 0.25;
    }
    height /= candidates.Size();
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const CFieldLineCandidate& a, const CFieldLineCandidate& b) { return a.Key < b.Key; });
    BObj::CArray<CFieldLineCandidate> row;
    double rowKey = candidates[0].Key;
    for(int i = 0; i < candidates.Size(); ++i) {
        if(candidates[i].Key - rowKey > height) {
            lines.Add(BuildRowLine(row));
            row.DeleteAll();
            rowKey = candidates[i].Key;
        }
        row.Add(candidates[i]);
    }
    lines.Add(BuildRowLine(row));
}

CFloatQuadrangle EnlargeLineQuadrangle(const CFloatQuadrangle& q)
{
    const double e = EnlargementShare * (distance(q[0], q[3]) + distance(q[1], q[2])) * 0.5;
    const CFloatVector l = unit(q[3], q[0]);
    const CFloatVector r = unit(q[2], q[1]);
    const CFloatVector t = unit(q[0], q[1]);
    const CFloatVector b = unit(q[3], q[2]);
    const auto moved = [e](const CFPoint& p, double dx, double dy) { return CFPoint(p.x + e * dx, p.y + e * dy); };
    return {moved(q[0], l.x - t.x, l.y - t.y), moved(q[1], t.x + r.x, t.y + r.y), moved(q[2], b.x - r.x, b.y - r.y),
        moved(q[3], -l.x - b.x, -l.y - b.y)};
}

CLineBuilder::CLineBuilder(CDocumentModel* documentModel, CContext* readingContext) :
    model(documentModel), context(readingContext)
{
    BObjAssert(documentModel != nullptr && readingContext != nullptr);
}

int CLineBuilder::BuildFieldLines(const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses,
    const BObj::CArray<CClassification>& classifications, const BObj::CFastArray<int, 20>& matches,
    CResultBuilder& resultBuilder)
{
    BObjAssert(hypotheses.Size() == matches.Size());
    BObjAssert(classifications.Size() == hypotheses.Size());
    bool inconsistent = false;
    for(int k = 2; k < model->GetClassCount(); ++k) {
        candidates.DeleteAll();
        lines.DeleteAll();
        for(int i = 0; i < hypotheses.Size(); ++i) {
            if(matches[i] != k) {
                continue;
            }
            BObjAssert(hypotheses[i] != nullptr);
            candidates.Add(
                CFieldLineCandidate{hypotheses[i], classifications[i], hypotheses[i]->GetPageQuadrangle(), 0.0});
        }
        const CFieldModel& field = *model->GetField(k);
        if(!field.IsMultiHypothesis()) {
            BObjAssert(!field.IsMultiLine());
            if(candidates.Size() >= 2) {
                return LBS_SeveralHypothesesForSingleField;
            }
        }
        if(candidates.Size() == 1) {
            lines.Add(CFieldLine{candidates[0].Quadrangle, candidates[0].Classification});
        } else if(candidates.Size() >= 2 && !buildMultiHypothesisLines(field)) {
            inconsistent = true;
        }
        for(int i = 0; i < lines.Size(); ++i) {
            lines[i].Quadrangle = EnlargeLineQuadrangle(lines[i].Quadrangle);
        }
        emitLines(k, field, resultBuilder);
    }
    return inconsistent ? LBS_InconsistentOrientation : LBS_Done;
}

bool CLineBuilder::buildMultiHypothesisLines(const CFieldModel& field)
{
    orientation = DecideLineOrientation(candidates);
    if(orientation == LO_None) {
        return false;
    }
    if(orientation == LO_Horizontal) {
        GroupCandidatesIntoLines(candidates, lines);
        return true;
    }
    const double pageWidth = pageContext(*context, field.GetPageIndex()).GetPageImage()->GetInfo()->GetWidth();
    for(int i = 0; i < candidates.Size(); ++i) {
        for(CFPoint& p : candidates[i].Quadrangle) {
            p = toTurnedFrame(p, pageWidth);
        }
    }
    GroupCandidatesIntoLines(candidates, lines);
    for(int i = 0; i < lines.Size(); ++i) {
        for(CFPoint& p : lines[i].Quadrangle) {
            p = fromTurnedFrame(p, pageWidth);
        }
    }
    return true;
}

void CLineBuilder::emitLines(int classIndex, const CFieldModel& field, CResultBuilder& resultBuilder) const
{
    if(lines.Size() == 0) {
        return;
    }
    const CPageContext& page = pageContext(*context, field.GetPageIndex());
    BObjAssert(page.GetConverter() != nullptr);
    const ICoordinatesConverter& converter = *page.GetConverter();
    for(int i = 0; i < lines.Size(); ++i) {
        CFloatQuadrangle corners = lines[i].Quadrangle;
        for(CFPoint& p : corners) {
            converter.ConvertFloatPointBack(p.x, p.y);
        }
        resultBuilder.AddField(field.GetName(), corners, lines[i].Classification.Probabilities[classIndex]);
    }
}

} // namespace Image::IDReader
