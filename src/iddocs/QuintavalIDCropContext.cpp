/*
 * Cuts the marked document area of a probability image along straight lines and turns the
 * surviving pieces into quadrangles. The constructor derives one black-and-white mask, and both
 * the search for lines and the cutting start from it, so line regions and pieces share the same
 * pixels. ClassifyCandidateLines has to run before FindQuadrangles, because it fills lineRegions
 * and lineProbabilities, where entry i of both lists belongs to the same line. FindQuadrangles
 * only reads these lists, so one classification serves several thresholds.
 */
#include "iddocs/QuintavalIDCropContext.h"
#include "iddocs/IDReaderHelpers.h"
#include "geometry/FloatLine.h"
#include "geometry/Intersections.h"
#include "geometry/Segment.h"
#include "math/RegionSimplifier.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ModuleServices.h"
#include "image/RunLine.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Image {

namespace {

using Zentrope::Geometry::CFloatLine;

constexpr double OutlineDistanceTolerance = 1.0;
constexpr double OutlineAngleTolerance = 45.0;
constexpr double OutlineAreaFraction = 0.2;
constexpr double MinimumMeanProbability = 165.0;
constexpr double MaximumSidesRatio = 4.0;

void simplifiedOutline(const IRegion& region, BObj::CArray<BObj::CPoint>& outline)
{
    RegionSimplifier::Simplify(&region, OutlineDistanceTolerance, OutlineAngleTolerance, OutlineAreaFraction, outline);
}

// The black pixels of line y inside [left, right).
int blackPixelsInSpan(const DWORD* words, int left, int right)
{
    int count = 0;
    for(; *words != RLETerminator; ++words) {
        const int start = std::max(left, RunStart(*words));
        const int end = std::min(right, RunEnd(*words));
        // Clipping can turn a run outside the span inside out, hence the floor at 0. For the span
        // [10, 15) a run [5, 20) is clipped to [10, 15) and counts 5, while a run [0, 8) gives 8 -
        // 10 = -2 and counts 0.
        count += std::max(0, end - start);
    }
    return count;
}

} // namespace

CQuintavalIDCropContext::CQuintavalIDCropContext(IImage* working, IImage* probability,
    const VexML::IModel* classifier) :
    workingImage(working), linesClassifier(classifier)
{
    BObjAssert(working != nullptr && probability != nullptr);
    BObjAssert(working->GetKind() == IK_Gray && probability->GetKind() == IK_Gray);
    size = IDReader::GetImageSize(*working);
    // Equal sizes let coordinates found on the probability image be used on the working image
    // without any scaling.
    BObjAssert(IDReader::GetImageSize(*probability) == size);
    grayProbability = probability;
    ConvertToRLEImage(blackWhiteProbability, probability, 127, nullptr);
}

BObj::CArray<BObj::CPtr<IRegion>> CQuintavalIDCropContext::foregroundParts() const
{
    BObj::CPtr<IRegion> foreground;
    BWImageHelper::CreateRegionFromImage(foreground, blackWhiteProbability.Ptr());
    BObj::CArray<BObj::CPtr<IRegion>> parts;
    foreground->SplitIntoConnectedParts(parts, 0);
    return parts;
}

void CQuintavalIDCropContext::FindCandidateLines(BObj::CArray<VexML::CFloatVector>& features,
    BObj::CArray<BObj::CPtr<IRegion>>& regions) const
{
    const BObj::CArray<BObj::CPtr<IRegion>> components = foregroundParts();
    const CQuintavalIDCropFeatures calculator(workingImage.Ptr(), grayProbability.Ptr());
    const BObj::CRect imageRect(0, 0, size.cx, size.cy);
    for(const BObj::CPtr<IRegion>& component : components) {
        // The limit comes from integer division: a 500 x 400 image gives 200000 / 50 = 4000, so a
        // blob of 3999 pixels gets no candidate lines and one of 4000 does.
        if(component->GetArea() < minimumArea()) {
            continue;
        }
        BObj::CArray<CQuintavalCropLine> lines;
        FindComponentLines(*component, lines);
        for(const CQuintavalCropLine& line : lines) {
            features.Add(calculator.GetFeatureVector(line.Line, *component));
            const BObj::CPtr<IRegion> region = CreateLineRegion(line.Line, imageRect);
            // The line is drawn across the whole image, so without this intersection a cut meant
            // for one blob would also go through its neighbours.
            region->Intersect(*component);
            regions.Add(region);
        }
    }
}

void CQuintavalIDCropContext::ClassifyCandidateLines()
{
    BObjAssert(linesClassifier != nullptr);
    BObj::CArray<VexML::CFloatVector> features;
    // FindCandidateLines appends, so both lists are emptied first; otherwise a second call would
    // leave old lines paired with the wrong scores.
    lineRegions.DeleteAll();
    lineProbabilities.DeleteAll();
    FindCandidateLines(features, lineRegions);
    for(const VexML::CFloatVector& vector : features) {
        VexML::CClassificationResult result;
        linesClassifier->Classify(vector, result);
        BObjAssert(result.Probabilities.Size() >= 2);
        lineProbabilities.Add(result.Probabilities[1].GetValue());
    }
}

// Collects the row and column jumps of the blob before walking its outline, since the direction of
// each edge decides which of the two lists it uses.
void CQuintavalIDCropContext::FindComponentLines(const IRegion& component,
    BObj::CArray<CQuintavalCropLine>& lines) const
{
    BObj::CArray<int> rowJumps;
    FindProfileJumps(blackWhiteProbability.Ptr(), &component, rowJumps);
    // Columns are measured by the same row scan on transposed data. Region and image have to be
    // transposed together to stay aligned, and a row y found there is a column x of the original.
    // The clone keeps the caller's region unchanged.
    const BObj::CPtr<IRegion> transposed = component.Clone();
    transposed->Transpose();
    BObj::CPtr<IAlgorithm> transposer;
    CreateAlgorithm(transposer, u"Image.BWImageTransposingTransformer", nullptr);
    BObj::CPtr<IImage> transposedImage;
    ApplyAlgorithm(transposedImage, blackWhiteProbability.Ptr(), transposer.Ptr(), nullptr);
    BObj::CArray<int> columnJumps;
    FindProfileJumps(transposedImage.Ptr(), transposed.Ptr(), columnJumps);
    BObj::CArray<BObj::CPoint> outline;
    simplifiedOutline(component, outline);
    addEdgeLines(outline, component.GetBoundingRect(), rowJumps, columnJumps, lines);
}

void CQuintavalIDCropContext::addEdgeLines(const BObj::CArray<BObj::CPoint>& outline, const BObj::CRect& bounds,
    const BObj::CArray<int>& rowJumps, const BObj::CArray<int>& columnJumps, BObj::CArray<CQuintavalCropLine>& lines)
{
    // An edge has to reach half the smaller side of the bounding rectangle: for a 200 x 100 blob
    // that is 50, so short corner cuts and notches propose no direction.
    const double half = 0.5 * std::min(bounds.right - bounds.left, bounds.bottom - bounds.top);
    const int n = outline.Size();
    for(int i = 0; i < n; ++i) {
        const BObj::CPoint& p1 = outline[i];
        // The modulo closes the outline, so the edge from the last vertex back to the first is
        // examined too.
        const BObj::CPoint& p2 = outline[(i + 1) % n];
        if(p1 == p2) {
            continue;
        }
        const double length = static_cast<double>(Zentrope::Geometry::GetDistance(p1, p2));
        if(length >= half) {
            addLinesParallelToEdge(p1, p2, bounds, rowJumps, columnJumps, lines);
        }
    }
}

void CQuintavalIDCropContext::addLinesParallelToEdge(const BObj::CPoint& p1, const BObj::CPoint& p2,
    const BObj::CRect& bounds, const BObj::CArray<int>& rowJumps, const BObj::CArray<int>& columnJumps,
    BObj::CArray<CQuintavalCropLine>& lines)
{
    const int dx = std::abs(p1.x - p2.x);
    const int dy = std::abs(p1.y - p2.y);
    // An edge at exactly 45 degrees has dx equal to dy, counts as not lying and therefore uses the
    // column jumps.
    const bool lying = dx > dy;
    const CFPoint centre((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    const CFloatLine edge{CFPoint(p1), CFPoint(p2)};
    const CFloatRect inside(bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1);
    for(const int jump : lying ? rowJumps : columnJumps) {
        // A jump gives one coordinate only; the centre of the blob supplies the other, so a
        // slanted line passes the jump at mid-width or mid-height.
        const CFPoint through = lying ? CFPoint(centre.x, jump) : CFPoint(jump, centre.y);
        const CFloatLine line = Zentrope::Geometry::GetParallel(edge, through);
        Zentrope::Geometry::CFloatSegment chord;
        // A slanted line through a jump is kept only if it crosses the rectangle, because the
        // feature calculation needs a chord there. The chord itself is not used here.
        if(Zentrope::Geometry::IntersectLineWithRect(line, inside, chord)) {
            lines.Add(CQuintavalCropLine{line, CQuintavalCropLine::P_ProfileJump});
        }
    }
    // These three lines do not depend on jumps, so a blob with an even profile still gets
    // candidates from each long edge.
    for(const double offset : {0.0, 3.0, -3.0}) {
        const CFPoint through = lying ? CFPoint(centre.x, centre.y + offset) : CFPoint(centre.x + offset, centre.y);
        lines.Add(CQuintavalCropLine{Zentrope::Geometry::GetParallel(edge, through), CQuintavalCropLine::P_Centre});
    }
}

void CQuintavalIDCropContext::FindProfileJumps(IImage* image, const IRegion* region, BObj::CArray<int>& jumps)
{
    BObjAssert(jumps.IsEmpty() && image != nullptr && region != nullptr);
    if(region->IsEmpty()) {
        return;
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int resolution = GetImageResolution(*info);
    BObj::CPtr<IImage> drawn;
    BWImageHelper::CreateImageFromRegion(drawn, region, BObj::CSize(info->GetWidth(), info->GetHeight()), resolution);
    BObj::CPtr<IImage> both;
    // Drawing the region and intersecting it with the image keeps pixels of other blobs in the
    // same bounding rectangle out of the counts.
    BWImageHelper::IntersectImages(both, drawn.Ptr(), image);
    BObj::CPtr<IRLEImageReader> reader;
    GetRLEImageReader(both.Ptr(), reader);
    const BObj::CRect bounds = region->GetBoundingRect();
    int previous = 0;
    for(int y = bounds.top; y < bounds.bottom; ++y) {
        const int count = blackPixelsInSpan(reader->GetLine(y), bounds.left, bounds.right);
        reader->ReleaseLine(y);
        // The difference is taken relative to the mean of both counts. From 100 to 111 pixels it
        // is 22 / 211 = 0.104, a jump; from 100 to 110 it is 20 / 210 = 0.095, none. Requiring
        // non-zero counts excludes the first row and gaps, and also avoids a division by zero.
        if(count != 0 && previous != 0 && 2.0 * std::abs(count - previous) / (count + previous) > 0.1) {
            jumps.Add(y);
        }
        previous = count;
    }
}

int CQuintavalIDCropContext::GetMeanProbability(const IRegion& piece) const
{
    if(piece.IsEmpty()) {
        return 0;
    }
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(grayProbability->GetReader());
    long long sum = 0;
    long long count = 0;
    int parity = 0;
    for(int y = 0; y < size.cy; y += 2) {
        const BYTE* pixels = nullptr;
        for(const DWORD* word = piece.GetLine(y); *word != RLETerminator; ++word) {
            const int start = RunStart(*word);
            const int end = RunEnd(*word);
            // The pixel row is fetched at the first run only, so rows the piece does not touch are
            // neither read nor released.
            if(pixels == nullptr) {
                pixels = reader->GetLine(y);
            }
            for(int x = start + parity; x < end; x += 2) {
                BObjAssert(x >= 0 && x < size.cx);
                sum += pixels[x];
                ++count;
            }
            // Carries the every-second-pixel rhythm over gaps and into the next sampled row. A run
            // of 5 pixels starting with parity 0 is sampled at offsets 0, 2 and 4; parity becomes
            // 1, so the next run starts at its second pixel.
            parity = (parity + end - start) % 2;
        }
        if(pixels != nullptr) {
            reader->ReleaseLine(y);
        }
    }
    return count == 0 ? 0 : static_cast<int>(sum / count);
}

void CQuintavalIDCropContext::FindQuadrangles(double threshold, BObj::CArray<CQuintavalQuadrangle>& quadrangles) const
{
    BObjAssert(lineRegions.Size() > 0 && lineProbabilities.Size() > 0);
    BObjAssert(lineRegions.Size() == lineProbabilities.Size());
    BObj::CPtr<IRegion> foreground;
    BWImageHelper::CreateRegionFromImage(foreground, blackWhiteProbability.Ptr());
    const BObj::CPtr<IRegion> cut = foreground->Clone();
    for(int i = 0; i < lineRegions.Size(); ++i) {
        BObjAssert(lineRegions[i] != nullptr);
        // The comparison is strict: a line scored exactly 0.5 is not cut at the threshold 0.5.
        // Raising the threshold can only remove cuts.
        if(lineProbabilities[i] > threshold) {
            cut->Subtract(*lineRegions[i]);
        }
    }
    BObj::CArray<BObj::CPtr<IRegion>> pieces;
    cut->SplitIntoConnectedParts(pieces, 0);
    const BObj::CRect imageRect(0, 0, size.cx, size.cy);
    for(const BObj::CPtr<IRegion>& piece : pieces) {
        BObjAssert(piece != nullptr);
        if(piece->GetArea() < minimumArea()
            || static_cast<double>(GetMeanProbability(*piece)) < MinimumMeanProbability) {
            continue;
        }
        const BObj::CRect rect = piece->GetBoundingRect();
        const double ratio = static_cast<double>(rect.bottom - rect.top) / (rect.right - rect.left);
        // Testing the ratio and its inverse treats tall and wide pieces alike: 100 x 450 gives 4.5
        // and 450 x 100 gives 1 / 0.222 = 4.5, and both are dropped, while exactly 4 passes.
        if(ratio > MaximumSidesRatio || 1 / ratio > MaximumSidesRatio) {
            continue;
        }
        BObj::CArray<BObj::CPoint> outline;
        simplifiedOutline(*piece, outline);
        const BObj::CPtr<IPolygonDecomposer> decomposer =
            BObj::CreateObject<IPolygonDecomposer>(u"Image.PolygonDecomposerClass");
        BObjAssert(decomposer != nullptr);
        decomposer->Decompose(outline, piece.Ptr(), imageRect, quadrangles);
    }
}

} // namespace Image
