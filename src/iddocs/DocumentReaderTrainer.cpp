/*
 * Trains a document model from marked images: where each field lies on its page, and a classifier
 * that tells which field a text hypothesis belongs to. Initialize comes first and once, then
 * AddImage for each image, then Train. AddImage maps the markup to unit pages for the field
 * locations, then again to the page images' own sizes to label the hypotheses collected from the
 * image. Both mappings go through one CMarkupConverter, whose polygons are cleared whenever its
 * page transforms are set. Train feeds the gathered polygons and hypotheses to the two training
 * steps and stores the results in the model.
 */
#include "iddocs/DocumentReaderTrainer.h"
#include "frame/RequiredObject.h"
#include "iddocs/HeuristicClassifier.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "iddocs/MLClassifierData.h"
#include "iddocs/NaiveClassifier.h"
#include "geometry/ConvexPolygons.h"
#include "geometry/Numeric.h"
#include "math/RegionSimplifier.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image::IDReader {

namespace {

using Zentrope::Geometry::CFPolygon;

// How far (as a share of the unit page) markup may leave its page.
constexpr float LowerBound = -0.05f;
constexpr float UpperBound = 1.05f;
// A projective denominator near zero would send a point towards infinity.
constexpr double MinTransformDenominator = 1e-8;
// Keeps the overlap ratio defined when both the hypothesis and the field have zero area.
constexpr double OverlapEpsilon = 1e-8;
// A hypothesis belongs to its best field only when the best overlap exceeds
// the second one this many times.
constexpr double DominantOverlapFactor = 100.0;
// Jittered corners move by up to this share of the mean page sides.
constexpr double JitterShare = 0.1;
// The heuristic classifier's starting parameters.
constexpr CHeuristicParameters InitialHeuristicParameters{35.0, 0.025, 0.5, 0.4};
// The tolerances the region outlines are simplified with.
constexpr double OutlineDistanceTolerance = 1.0;
constexpr double OutlineAngleTolerance = 45.0;
constexpr double OutlineAreaFraction = 0.2;

BObj::CPtr<IHypothesesClassifierData> createClassifierData(int kind)
{
    // The boosting, linear and SVM kinds share one data class, so the data alone does not choose
    // among them; Train passes the kind on separately.
    switch(kind) {
    case CK_MultiClassBoosting:
    case CK_OneVersusAllBoosting:
    case CK_OneVersusAllLinear:
    case CK_OneVersusAllSvm:
        return BObj::CPtr<IHypothesesClassifierData>(new CMLHypothesesClassifierData);
    case CK_Heuristic:
        return BObj::CPtr<IHypothesesClassifierData>(new CHeuristicClassifierData(InitialHeuristicParameters));
    case CK_Naive:
        return BObj::CPtr<IHypothesesClassifierData>(new CNaiveClassifierData);
    default:
        BObjAssert(false);
        return nullptr;
    }
}

// The result has one entry per class, including the classes below DC_FirstField, so that it can be
// indexed directly by class number.
CClassPolygons emptyClassPolygons(int classCount)
{
    CClassPolygons polygons;
    polygons.SetSize(classCount);
    return polygons;
}

// The outer outlines of the region's connected parts as integer points.
void listOutlines(const IRegion& region, BObj::CArray<BObj::CArray<BObj::CPoint>>& outlines)
{
    BObj::CArray<BObj::CPtr<IRegion>> parts;
    region.SplitIntoConnectedParts(parts, 0);
    for(const BObj::CPtr<IRegion>& part : parts) {
        BObj::CArray<BObj::CPoint> outline;
        RegionSimplifier::Simplify(part.Ptr(), OutlineDistanceTolerance, OutlineAngleTolerance, OutlineAreaFraction,
                                   outline);
        // A part whose simplified outline has no points is dropped, so the markup of a small
        // region may yield fewer polygons than it has parts.
        if(outline.Size() > 0) {
            outlines.Add(outline);
        }
    }
}

double distance(const BObj::CPoint& a, const BObj::CPoint& b)
{
    return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// The convex canonical form the polygon operations need.
CFPolygon convexForm(const CFPolygon& polygon)
{
    return CFPolygon(polygon.GetPoints().GetPtr(), polygon.GetCount());
}

} // namespace

void CTrainerConfig::SetLog(BObj::CTextStream* newLog)
{
    BObjAssert(newLog != nullptr);
    log = newLog;
}

bool CTrainerConfig::IsValid() const
{
    const bool anyLocations = useGivenLocations || useAutomaticLocation || useJitteredLocations;
    // The unsigned cast rejects negative kinds as well, since -1 becomes the greatest unsigned
    // value. Each kind accepted here needs a case in createClassifierData, whose default branch is
    // an internal error.
    const bool knownKind = static_cast<unsigned int>(classifierKind) <= CK_Naive;
    // Search parameters are accepted for the two boosting kinds alone; any other kind must leave
    // them unset.
    const bool searchFits =
        !searchParameters || classifierKind == CK_MultiClassBoosting || classifierKind == CK_OneVersusAllBoosting;
    return log != nullptr && anyLocations && knownKind && searchFits;
}

BObj::CPtr<IDocumentReaderTrainerConfig> CTrainerConfig::Clone() const
{
    // The trainer keeps such a copy, so setting other options on the caller's object after
    // Initialize does not reach a training in progress.
    return BObj::CPtr<IDocumentReaderTrainerConfig>(new CTrainerConfig(*this));
}

CMarkupConverter::CMarkupConverter(CDocumentModel* documentModel)
    : transformationServices(CreateRequiredObject<IImageTransformationServices>(u"Image.ImageTransformationServices")),
      model(documentModel)
{
    BObjAssert(model != nullptr);
    polygons = emptyClassPolygons(model->GetClassCount());
}

// Prepares one projective transform per page, from the page's corners in the image to a w by h
// rectangle. This starts a new conversion: the old polygons are discarded and the bound check is
// switched off, so callers must copy results they still need and set the check after this call.
void CMarkupConverter::SetPageTransforms(const BObj::CFastArray<CPageLocation, 2>& locations,
                                         const BObj::CArray<CFPoint>& sizes)
{
    BObjAssert(locations.Size() == sizes.Size());
    pageTransforms.DeleteAll();
    pageSizes = sizes;
    for(int page = 0; page < locations.Size(); ++page) {
        const double w = sizes[page].x;
        const double h = sizes[page].y;
        for(int i = 0; i < 4; ++i) {
            sourceCorners[i] = {static_cast<double>(locations[page].Corners[i].x),
                                static_cast<double>(locations[page].Corners[i].y)};
        }
        // The targets follow the corner order top-left, top-right, bottom-right, bottom-left, and
        // the location's corners must come in the same order. With corners (100,200), (300,200),
        // (300,600), (100,600) and a unit page, the image point (200,400) maps to (0.5, 0.5).
        targetCorners[0] = {0.0, 0.0};
        targetCorners[1] = {w, 0.0};
        targetCorners[2] = {w, h};
        targetCorners[3] = {0.0, h};
        std::array<double, 9> transform{};
        BObjAssert(transformationServices->CalculateProjectiveMatrix(sourceCorners, targetCorners, transform.data()));
        pageTransforms.Add(transform);
    }
    polygons = emptyClassPolygons(model->GetClassCount());
    checkBounds = false;
}

bool CMarkupConverter::mapPoint(int page, const BObj::CPoint& point, CFPoint& result) const
{
    const std::array<double, 9>& h = pageTransforms[page];
    const double x = point.x;
    const double y = point.y;
    const double d = h[6] * x + h[7] * y + h[8];
    BObjAssert(std::abs(d) > MinTransformDenominator);
    result = CFPoint((h[0] * x + h[1] * y + h[2]) / d, (h[3] * x + h[4] * y + h[5]) / d);
    // The bounds are shares of a unit page, so the check makes sense only after SetPageTransforms
    // was given sizes of 1 by 1. The result is written even when the point is refused.
    const auto outside = [](double v) { return v < LowerBound || v > UpperBound; };
    return !checkBounds || !(outside(result.x) || outside(result.y));
}

int CMarkupConverter::classOf(const CFieldMarkup& item) const
{
    // Name and page must both match, so fields on different pages may share a name. Markup that
    // names no field of the model is an internal error.
    for(int c = DC_FirstField; c < model->GetClassCount(); ++c) {
        const CFieldModel* field = model->GetField(c);
        if(field->GetPageIndex() == item.PageIndex && field->GetName() == item.Name) {
            return c;
        }
    }
    BObjAssert(false);
    return -1;
}

// Adds the mapped outlines to the polygons of their field's class, so several markup items of one
// field accumulate. On false the items before the refused one have already been added; the
// polygons are then incomplete and must not be used until SetPageTransforms clears them.
bool CMarkupConverter::Convert(const BObj::CArray<CFieldMarkup>& markup)
{
    for(const CFieldMarkup& item : markup) {
        BObjAssert(item.Polygon.IsEmpty() && item.Region != nullptr);
        BObjAssert(item.PageIndex >= 0 && item.PageIndex < pageTransforms.Size());
        BObj::CArray<BObj::CArray<BObj::CPoint>> outlines;
        listOutlines(*item.Region, outlines);
        BObj::CArray<CFPolygon> mapped;
        for(const BObj::CArray<BObj::CPoint>& outline : outlines) {
            polygonPoints.DeleteAll();
            for(const BObj::CPoint& point : outline) {
                CFPoint onPage;
                if(!mapPoint(item.PageIndex, point, onPage)) {
                    return false;
                }
                polygonPoints.Add(onPage);
            }
            mapped.Add(CFPolygon::FromPoints(polygonPoints.GetPtr(), polygonPoints.Size()));
        }
        polygons[classOf(item)].Add(mapped);
    }
    return true;
}

// Labels a hypothesis with the field it overlaps best, with DC_NotField when it overlaps none, or
// with DC_Combined when no field clearly dominates. The hypothesis and the polygons must be in the
// same page coordinates.
int LabelByOverlap(const CFPolygon& hypothesis, int pageIndex, const CDocumentModel& model,
                   const CClassPolygons& fieldPolygons)
{
    BObjAssert(fieldPolygons.Size() == model.GetClassCount());
    const double hypothesisArea = hypothesis.GetArea();
    double best = 0.0;
    double second = 0.0;
    int bestClass = -1;
    for(int c = DC_FirstField; c < model.GetClassCount(); ++c) {
        // Coordinates are relative to a page, so an overlap with a field of another page would
        // mean nothing.
        if(model.GetField(c)->GetPageIndex() != pageIndex) {
            continue;
        }
        double intersections = 0.0;
        double areas = 0.0;
        for(const CFPolygon& polygon : fieldPolygons[c]) {
            const CFPolygon convex = convexForm(polygon);
            areas += convex.GetArea();
            intersections += Zentrope::Geometry::IntersectConvexPolygons(convex, hypothesis).GetArea();
        }
        // Intersection over union, with all polygons of the field summed. A hypothesis of area 100
        // sharing 80 with a field of area 100 gets 80 / 120, about 0.67.
        const double overlap = intersections / (hypothesisArea + areas - intersections + OverlapEpsilon);
        if(overlap > best) {
            // The former best becomes the runner-up, which keeps second at or below best whatever
            // the order of the fields. An equal overlap goes to the other branch and so ends in
            // DC_Combined.
            second = best;
            best = overlap;
            bestClass = c;
        } else {
            second = std::max(second, overlap);
        }
    }
    if(bestClass == -1) {
        return DC_NotField;
    }
    // With a best overlap of 0.67, a runner-up of 0.005 still gives the field (0.67 > 0.5), while
    // 0.01 gives DC_Combined. If one field alone overlaps, second is 0 and that field wins.
    return best > DominantOverlapFactor * second ? bestClass : static_cast<int>(DC_Combined);
}

// The generator moves on with each jittered corner, so the shifts an image gets depend on the
// images added before it.
CTrainer::CTrainer() : random(RandomSeed) {}

CTrainer::~CTrainer() = default;

void CTrainer::Initialize(BObj::IObject* documentModel, IDocumentReaderTrainerConfig* config)
{
    // A second Initialize on the same trainer is an internal error, which keeps the gathered data
    // tied to one model and one configuration.
    BObjAssert(model == nullptr && classifierData == nullptr);
    BObjAssert(config != nullptr && config->IsValid());
    CDocumentModel* target = dynamic_cast<CDocumentModel*>(documentModel);
    BObjAssert(target != nullptr);
    configuration = config->Clone();
    classifierData = createClassifierData(configuration->GetClassifierKind());
    // The caller's model itself is held, not a copy, so training changes that object.
    model = target;
    // The model gets its classifier data before the reader below is given the model.
    model->SetClassifierData(classifierData.Ptr());
    markupConverter = std::make_unique<CMarkupConverter>(model.Ptr());
    trainingPolygons = emptyClassPolygons(model->GetClassCount());
    dump = new CHypothesesDump;
    reader = new CProcessor;
    reader->SetModel(model.Ptr());
}

bool CTrainer::AddImage(IImage* image, const BObj::CFastArray<CPageLocation, 2>& locations,
                        const BObj::CArray<CFieldMarkup>& markup)
{
    BObjAssert(model != nullptr);
    BObj::CArray<CFPoint> unitPages;
    // Unit pages make field locations comparable between images of different sizes.
    unitPages.Add(CFPoint(1.0, 1.0), locations.Size());
    markupConverter->SetPageTransforms(locations, unitPages);
    markupConverter->SetBoundCheck(true);
    // Markup that leaves its page by more than the allowed margin refuses the whole image, before
    // anything is added to the training data.
    if(!markupConverter->Convert(markup)) {
        return false;
    }
    // This has to be a copy: labelling the hypotheses below sets new transforms in the same
    // converter, which clears its polygons.
    const CClassPolygons converted = markupConverter->GetPolygons();
    BObjAssert(converted.Size() == trainingPolygons.Size());
    // Everything of the image is gathered first and kept only when all of it
    // succeeded.
    BObj::CArray<BObj::CPtr<CImageHypothesesDump>> imageDumps;
    // Without an image, the markup still contributes to the field locations but no hypotheses are
    // gathered.
    if(image != nullptr) {
        collectHypotheses(image, locations, markup, imageDumps);
    }
    for(int c = 0; c < converted.Size(); ++c) {
        trainingPolygons[c].Add(converted[c]);
    }
    for(const BObj::CPtr<CImageHypothesesDump>& imageDump : imageDumps) {
        dump->Add(imageDump.Ptr());
    }
    return true;
}

// Makes up to one dump per enabled source of page locations. Each dump is labelled with the very
// locations it was made with, since otherwise markup and hypotheses would lie in different page
// coordinates.
void CTrainer::collectHypotheses(IImage* image, const BObj::CFastArray<CPageLocation, 2>& locations,
                                 const BObj::CArray<CFieldMarkup>& markup,
                                 BObj::CArray<BObj::CPtr<CImageHypothesesDump>>& imageDumps)
{
    if(configuration->GetUseGivenLocations()) {
        const BObj::CPtr<CImageHypothesesDump> imageDump = reader->CreateHypothesesDump(image, locations);
        BObjAssert(imageDump != nullptr);
        label(*imageDump, locations, markup);
        imageDumps.Add(imageDump);
    }
    if(configuration->GetUseAutomaticLocation()) {
        BObj::CFastArray<CPageLocation, 2> found;
        const BObj::CPtr<CImageHypothesesDump> imageDump = reader->CreateHypothesesDumpWithLocation(image, found);
        // Automatic location may give no dump, and the image then simply goes without this one;
        // for given and jittered locations a null dump is an internal error.
        if(imageDump != nullptr) {
            label(*imageDump, found, markup);
            imageDumps.Add(imageDump);
        }
    }
    if(configuration->GetUseJitteredLocations() && locations.Size() > 0) {
        const BObj::CFastArray<CPageLocation, 2> shifted = jitter(locations);
        const BObj::CPtr<CImageHypothesesDump> imageDump = reader->CreateHypothesesDump(image, shifted);
        BObjAssert(imageDump != nullptr);
        label(*imageDump, shifted, markup);
        imageDumps.Add(imageDump);
    }
}

// Returns a copy of the locations with each corner moved at random, to imitate inexact page
// location. The mean sides are taken over all pages and serve for every one of them. The list must
// not be empty, as the sums are divided by its size.
BObj::CFastArray<CPageLocation, 2> CTrainer::jitter(const BObj::CFastArray<CPageLocation, 2>& locations)
{
    double width = 0.0;
    double height = 0.0;
    for(const CPageLocation& location : locations) {
        const BObj::CPoint* c = location.Corners;
        width += (distance(c[0], c[1]) + distance(c[3], c[2])) / 2;
        height += (distance(c[0], c[3]) + distance(c[1], c[2])) / 2;
    }
    width /= locations.Size();
    height /= locations.Size();
    BObj::CFastArray<CPageLocation, 2> shifted = locations;
    for(CPageLocation& location : shifted) {
        for(BObj::CPoint& corner : location.Corners) {
            // Each corner gets its own shift, so the page is distorted as well as moved. With mean
            // sides of 200 and 400, x moves by up to 20 and y by up to 40. Drawing x and y in
            // separate statements fixes the order in which random numbers are used.
            const double dx = random.Uniform(-JitterShare, JitterShare) * width;
            corner.x += Zentrope::Round(dx);
            const double dy = random.Uniform(-JitterShare, JitterShare) * height;
            corner.y += Zentrope::Round(dy);
        }
    }
    return shifted;
}

void CTrainer::label(CImageHypothesesDump& imageDump, const BObj::CFastArray<CPageLocation, 2>& locations,
                     const BObj::CArray<CFieldMarkup>& markup)
{
    const CImageContext& imageContext = *imageDump.GetContext()->GetImageContext();
    BObj::CArray<CFPoint> sizes;
    // The markup is mapped to the size of each page image, the coordinates in which the
    // hypotheses' page quadrangles are compared. The context must have as many pages as there are
    // locations.
    for(int page = 0; page < imageContext.GetPagesCount(); ++page) {
        const BObj::CPtr<IImageInfo> info = imageContext.GetPage(page)->GetPageImage()->GetInfo();
        sizes.Add(CFPoint(info->GetWidth(), info->GetHeight()));
    }
    markupConverter->SetPageTransforms(locations, sizes);
    // Sizes are no longer 1 by 1 here, and found or jittered pages may cut off some markup, so the
    // bounds must not apply. With the check off Convert returns true, and its answer can be
    // ignored.
    markupConverter->SetBoundCheck(false);
    markupConverter->Convert(markup);
    for(int i = 0; i < imageDump.GetHypothesesCount(); ++i) {
        const IFieldHypothesis& hypothesis = *imageDump.GetHypothesis(i);
        const int page = hypothesis.GetPageIndex();
        BObjAssert(page != -1);
        const CFQuadrangle quadrangle = hypothesis.GetPageQuadrangle();
        const CFPolygon polygon(quadrangle.data(), static_cast<int>(quadrangle.size()));
        imageDump.SetLabel(i, LabelByOverlap(polygon, page, *model, markupConverter->GetPolygons()));
    }
}

// Trains each field with its own polygons against those of the other fields on its page. The
// running class number relies on the model numbering its fields page by page from DC_FirstField:
// with 2 fields on page 0 and 3 on page 1, the second field of page 1 is DC_FirstField + 3, and
// its others are + 2 and + 4.
void CTrainer::trainFieldLocations()
{
    int fieldClass = DC_FirstField;
    for(int p = 0; p < model->GetPagesCount(); ++p) {
        const CPageModel& page = *model->GetPage(p);
        const int pageFirstClass = fieldClass;
        for(int f = 0; f < page.GetFieldsCount(); ++f) {
            BObj::CArray<CFPolygon> others;
            for(int g = 0; g < page.GetFieldsCount(); ++g) {
                if(g != f) {
                    others.Add(trainingPolygons[pageFirstClass + g]);
                }
            }
            TrainFieldLocation(trainingPolygons[fieldClass], others, page.GetFieldsCount(), *page.GetField(f));
            ++fieldClass;
        }
    }
}

CTrainingQuality CTrainer::Train()
{
    BObjAssert(model != nullptr);
    trainFieldLocations();
    CClassifierTrainingData data(dump.Ptr(), configuration->GetLog());
    data.LibraryLog = configuration->GetLibraryLog();
    data.ClassifierKind = configuration->GetClassifierKind();
    data.SearchParameters = configuration->GetSearchParameters();
    // The classifier is created under the name its data gives, so the kind chosen in Initialize
    // decides which implementation is trained.
    const BObj::CPtr<IHypothesesClassifier> classifier =
        CreateRequiredObject<IHypothesesClassifier>(classifierData->GetClassifierName());
    // The classifier is given the reader's configuration and its starting data before training
    // begins.
    classifier->InitializeForTraining(reader->GetClassifierConfiguration());
    classifier->SetData(model->GetClassifierData());
    CTrainingQuality quality;
    classifier->Train(quality, data);
    // The trained data is fetched back and set in the model again, because the classifier may hold
    // another object than the one it was given.
    classifierData = classifier->GetData();
    model->SetClassifierData(classifierData.Ptr());
    return quality;
}

// Objects are created by these names, so changing a string breaks whoever asks the factory for it.
BOBJ_REGISTER_CLASS(CTrainerConfig, u"Image.Analysis.IDReader.DocumentReaderTrainerConfig");
BOBJ_REGISTER_CLASS(CTrainer, u"Image.Analysis.IDReader.DocumentReaderTrainer");

} // namespace Image::IDReader
