// The mobile image type classifier ("Image.Analysis.ImageTypeClassifierMobile"):
// two small networks for pictures taken by phone. The text network looks at
// the main-branch image (216 x 384) and the centre crop (224 x 224) and picks
// one of three classes; only its class 2 lets the type network pick one of
// eight document types from the main-branch image. A winner whose score is
// below its threshold is demoted (type 8, text class 1). What the classes
// mean is the trained networks'.
//
// The classifier sets its networks on its own runners on every call, so one
// object serves one thread at a time.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <array>

namespace Image::ImageType {

inline constexpr const char16_t* ClassifierMobileClassName = u"Image.Analysis.ImageTypeClassifierMobile";

inline constexpr int MobileTypesCount = 8;
inline constexpr int MobileTextClassesCount = 3;
// Type: below its threshold, or the type network did not run.
inline constexpr int MobileTypeBelowThreshold = 8;
inline constexpr int MobileTypeNotRun = 9;
// Text class: the one a class below its threshold becomes; the one that
// runs the type network; not classified.
inline constexpr int MobileTextDemoted = 1;
inline constexpr int MobileTextRunsTypes = 2;
inline constexpr int MobileTextNotClassified = 3;

// The networks of a model version (0 or 1).
struct CMobileModels {
    const char16_t* TypeNetwork;
    const char16_t* TextNetwork;
    // The text network's input of the crop; its input of the main image is "image".
    const char* TextCropInput;
};
inline constexpr CMobileModels MobileModels[2] = {
    {u"ImageTypeClassifierMobile.cnnmodel", u"TextNotTextClassifier.cnnmodel", "crop"},
    {u"ImageTypeClassifierMobileMnv3.cnnmodel", u"TextNotTextClassifierMnv3.cnnmodel", "central_crop"},
};
inline constexpr const char* MobileTextImageInput = "image";

struct CImageTypeMobileResult {
    int Type = MobileTypeNotRun;
    // Zero when the type network did not run.
    std::array<float, MobileTypesCount> TypeProbabilities{};
    int TextClass = MobileTextNotClassified;
    std::array<float, MobileTextClassesCount> TextProbabilities{};
};

class IClassifierMobile : public virtual BObj::IObject {
public:
    virtual void SetTextThresholds(const std::array<float, MobileTextClassesCount>& thresholds) = 0;
    virtual void SetTypeThresholds(const std::array<float, MobileTypesCount>& thresholds) = 0;
    // 2 is an internal error; other versions than 0 and 1 fail when the
    // networks are loaded.
    virtual void SetModelVersion(int version) = 0;
    // Images already preprocessed: the main branch (216 x 384) and the crop
    // branch (224 x 224); null images, other sizes and network outputs of
    // other sizes than 3 and 8 values are internal errors.
    virtual CImageTypeMobileResult ClassifyPreprocessed(IImage* main, IImage* crop) = 0;
    // Both branches made of the image (a landscape image turned to the
    // portrait frame in both) and classified.
    virtual CImageTypeMobileResult Classify(IImage* image) = 0;
};

} // namespace Image::ImageType
