// The interfaces a host trains identity-document models through: the
// document model as its markup needs it, the reader trainer
// ("Image.Analysis.IDReader.DocumentReaderTrainer") and its configuration,
// with the value types they take and give. The classes behind them are
// created by name in the module.
#pragma once
#include "iddocs/IDReaderContext.h"
#include "geometry/Polygon.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/TextStream.h"
#include "brioobj/UnicodeString.h"

namespace Image::IDReader {

enum TClassifierKind {
    // Machine-learning classifiers: one multi-class gradient-boosting model,
    // one-versus-all gradient boosting, one-versus-all linear, one-versus-all SVM.
    CK_MultiClassBoosting = 0,
    CK_OneVersusAllBoosting = 1,
    CK_OneVersusAllLinear = 2,
    CK_OneVersusAllSvm = 3,
    CK_Heuristic = 4,
    CK_Naive = 5,
};

// The quality on the training dump and on the test dump (0 without one).
struct CTrainingQuality {
    double Training = 0.0;
    double Test = 0.0;
};

// A stored document model ("IDReader/<name>.pat") as the markup of its
// training images needs it: its pages and the fields on them.
class IDocumentModel : public virtual BObj::IObject {
public:
    virtual int GetPagesCount() const = 0;
    // Whether a field of that name (case-sensitive) lies on the page; false
    // for a page the model does not have.
    virtual bool HasField(const BObj::CUnicodeString& name, int pageIndex) const = 0;
};

// One marked-up field of a training image.
struct CFieldMarkup {
    // The field's name in the model (case-sensitive).
    BObj::CUnicodeString Name;
    // Must be empty: the field is given by its region.
    Zentrope::Geometry::CPolygon Polygon;
    // Required: the field's pixels in source-image coordinates.
    BObj::CPtr<IRegion> Region;
    // The page location the field lies on.
    int PageIndex = 0;
};

// "Image.Analysis.IDReader.DocumentReaderTrainerConfig". The configuration
// has no stored form.
class IDocumentReaderTrainerConfig : public virtual BObj::IObject {
public:
    // Where every training report goes; not owned. Null is an internal error.
    virtual void SetLog(BObj::CTextStream* log) = 0;
    virtual BObj::CTextStream* GetLog() const = 0;
    // The machine-learning library's trainers' own log; not owned, may be null.
    virtual void SetLibraryLog(BObj::CTextStream* log) = 0;
    virtual BObj::CTextStream* GetLibraryLog() const = 0;
    // Collect hypotheses on the page locations given with each image.
    virtual void SetUseGivenLocations(bool use) = 0;
    virtual bool GetUseGivenLocations() const = 0;
    // Also on the page locations the reader finds by itself.
    virtual void SetUseAutomaticLocation(bool use) = 0;
    virtual bool GetUseAutomaticLocation() const = 0;
    // Also on randomly shifted copies of the given locations.
    virtual void SetUseJitteredLocations(bool use) = 0;
    virtual bool GetUseJitteredLocations() const = 0;
    // TClassifierKind.
    virtual void SetClassifierKind(int kind) = 0;
    virtual int GetClassifierKind() const = 0;
    // Search the gradient-boosting parameters before training (kinds 0 and 1).
    virtual void SetSearchParameters(bool search) = 0;
    virtual bool GetSearchParameters() const = 0;
    // The log is set, a location mode is on, the kind is one of
    // TClassifierKind, and a parameter search only goes with kinds 0 and 1.
    virtual bool IsValid() const = 0;
    virtual BObj::CPtr<IDocumentReaderTrainerConfig> Clone() const = 0;
};

// "Image.Analysis.IDReader.DocumentReaderTrainer".
class IDocumentReaderTrainer : public virtual BObj::IObject {
public:
    // Binds the trainer, once, to a document model and a valid configuration
    // (kept as a clone). Broken preconditions are internal errors.
    virtual void Initialize(BObj::IObject* model, IDocumentReaderTrainerConfig* config) = 0;
    // One training image (may be null: only the field locations learn from
    // it) with its page locations (one per model page, in page order) and
    // field markup (fields of the model on pages it has). False, with
    // nothing of the image kept, when the markup leaves a page by more than
    // 5 % of its size.
    virtual bool AddImage(IImage* image, const BObj::CFastArray<CPageLocation, 2>& locations,
                          const BObj::CArray<CFieldMarkup>& markup) = 0;
    // Trains the field locations and the classifier from everything added so
    // far and writes both into the model.
    virtual CTrainingQuality Train() = 0;
};

} // namespace Image::IDReader
