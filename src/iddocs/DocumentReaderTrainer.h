// The reader trainer: turns a document model that only names its pages,
// fields and generators into one the reader can read with. It learns from
// marked-up training images where every field lies on its page and trains
// the configured hypotheses classifier on the labelled hypotheses that its
// own reader generates on those images; both are written into the model.
#pragma once
#include "iddocs/DocumentReaderTrainerInterfaces.h"
#include "iddocs/HypothesesClassifier.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReader.h"
#include "iddocs/IDReaderContext.h"
#include "geometry/Polygon.h"
#include "image/Image.h"
#include "image/Region.h"
#include "image/Services.h"
#include "vexml/Random.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/TextStream.h"
#include "brioobj/UnicodeString.h"
#include <array>
#include <memory>

namespace Image::IDReader {

class CTrainerConfig : public IDocumentReaderTrainerConfig {
public:
    void SetLog(BObj::CTextStream* newLog) override;
    BObj::CTextStream* GetLog() const override { return log; }
    void SetLibraryLog(BObj::CTextStream* newLog) override { libraryLog = newLog; }
    BObj::CTextStream* GetLibraryLog() const override { return libraryLog; }
    void SetUseGivenLocations(bool use) override { useGivenLocations = use; }
    bool GetUseGivenLocations() const override { return useGivenLocations; }
    void SetUseAutomaticLocation(bool use) override { useAutomaticLocation = use; }
    bool GetUseAutomaticLocation() const override { return useAutomaticLocation; }
    void SetUseJitteredLocations(bool use) override { useJitteredLocations = use; }
    bool GetUseJitteredLocations() const override { return useJitteredLocations; }
    void SetClassifierKind(int kind) override { classifierKind = kind; }
    int GetClassifierKind() const override { return classifierKind; }
    void SetSearchParameters(bool search) override { searchParameters = search; }
    bool GetSearchParameters() const override { return searchParameters; }
    bool IsValid() const override;
    BObj::CPtr<IDocumentReaderTrainerConfig> Clone() const override;

private:
    BObj::CTextStream* log = nullptr;
    BObj::CTextStream* libraryLog = nullptr;
    bool useGivenLocations = true;
    bool useAutomaticLocation = true;
    bool useJitteredLocations = false;
    int classifierKind = CK_MultiClassBoosting;
    bool searchParameters = false;
};

// Per class of a model (0 and 1 included), polygons of its field.
using CClassPolygons = BObj::CArray<BObj::CArray<Zentrope::Geometry::CFPolygon>>;

// Maps field markup through the projective transforms of the page
// locations onto pages of given sizes and sorts the polygons by class.
class CMarkupConverter {
public:
    explicit CMarkupConverter(CDocumentModel* model);

    // One size (width, height) per location (unequal counts and degenerate
    // transforms are internal errors). Empties the polygons and clears the
    // bound check.
    void SetPageTransforms(const BObj::CFastArray<CPageLocation, 2>& locations, const BObj::CArray<CFPoint>& pageSizes);
    // With the bound check a mapped point more than 5 % outside its unit
    // page stops the conversion.
    void SetBoundCheck(bool check) { checkBounds = check; }
    // Appends every item's region outlines, mapped onto its page, to its
    // field's class; false when the bound check stops it.
    bool Convert(const BObj::CArray<CFieldMarkup>& markup);
    const CClassPolygons& GetPolygons() const { return polygons; }

private:
    BObj::CPtr<IImageTransformationServices> transformationServices;
    BObj::CPtr<CDocumentModel> model;
    BObj::CArray<std::array<double, 9>> pageTransforms;
    BObj::CArray<CFPoint> pageSizes;
    CClassPolygons polygons;
    bool checkBounds = false;
    CFloatPoint sourceCorners[4];
    CFloatPoint targetCorners[4];
    BObj::CArray<CFPoint> polygonPoints;

    int classOf(const CFieldMarkup& item) const;
    bool mapPoint(int page, const BObj::CPoint& point, CFPoint& result) const;
};

// The label of a hypothesis polygon (page-image coordinates) on page
// `pageIndex` by its overlap with the field polygons of each class of that
// page: DC_NotField when it overlaps none, the best class when the best
// overlap exceeds a hundred times the second, else DC_Combined.
int LabelByOverlap(const Zentrope::Geometry::CFPolygon& hypothesis, int pageIndex, const CDocumentModel& model,
                   const CClassPolygons& fieldPolygons);

class CTrainer : public IDocumentReaderTrainer {
public:
    // The seed of the generator that shifts jittered locations.
    static constexpr unsigned int RandomSeed = 195948557;

    CTrainer();
    ~CTrainer() override;

    void Initialize(BObj::IObject* model, IDocumentReaderTrainerConfig* config) override;
    bool AddImage(IImage* image, const BObj::CFastArray<CPageLocation, 2>& locations,
                  const BObj::CArray<CFieldMarkup>& markup) override;
    CTrainingQuality Train() override;

    // The labelled hypotheses collected so far (null before Initialize).
    CHypothesesDump* GetDump() const { return dump.Ptr(); }

private:
    BObj::CPtr<IDocumentReaderTrainerConfig> configuration;
    BObj::CPtr<CDocumentModel> model;
    CClassPolygons trainingPolygons;
    BObj::CPtr<CHypothesesDump> dump;
    BObj::CPtr<IHypothesesClassifierData> classifierData;
    VexML::CRandom random;
    BObj::CPtr<CProcessor> reader;
    std::unique_ptr<CMarkupConverter> markupConverter;

    void collectHypotheses(IImage* image, const BObj::CFastArray<CPageLocation, 2>& locations,
                           const BObj::CArray<CFieldMarkup>& markup,
                           BObj::CArray<BObj::CPtr<CImageHypothesesDump>>& imageDumps);
    BObj::CFastArray<CPageLocation, 2> jitter(const BObj::CFastArray<CPageLocation, 2>& locations);
    void label(CImageHypothesesDump& imageDump, const BObj::CFastArray<CPageLocation, 2>& locations,
               const BObj::CArray<CFieldMarkup>& markup);
    void trainFieldLocations();
};

} // namespace Image::IDReader
