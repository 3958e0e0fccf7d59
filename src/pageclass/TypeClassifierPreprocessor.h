// The inputs of the image-type networks, made from one page image:
//   the crop branch: the page scaled to a working size (the longer side to
//     `LongerSideSize`, unless the shorter side would then be shorter than
//     the crop window's longer side), optionally turned by 90 degrees, and a
//     window of `CropSize` cut at one of five positions;
//   the main branch: the whole page fitted into a frame (the longer side
//     matched with the frame's longer side), optionally turned to the frame's
//     orientation and padded to it (gray pages with white, colour ones with
//     black), centred.
// Three preprocessors, registered by name, make these steps; the parameter
// records are shared with the caller, not copied, and have no stored form.
// PreprocessCropBranch and PreprocessMainBranch make the complete inputs
// with the default records. Every failure is an internal error; the image
// module's errors pass through.
#pragma once
#include "image/Image.h"
#include "image/ImageServices.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image::ImageType {

inline constexpr const char16_t* BeforeCropPreprocessorClassName =
    u"Image.Analysis.TypeClassifier.BeforeCropPreprocessor";
inline constexpr const char16_t* CropPreprocessorClassName = u"Image.Analysis.TypeClassifier.CropPreprocessor";
inline constexpr const char16_t* ResizePreprocessorClassName = u"Image.Analysis.TypeClassifier.ResizePreprocessor";

// Where the crop window is cut.
enum TCropPosition : int {
    CP_TopLeft = 0,
    CP_TopRight = 1,
    CP_BottomRight = 2,
    CP_BottomLeft = 3,
    CP_Centre = 4,
    // The constructed value, which no preprocessor accepts.
    CP_None = 5,
};

// The parameters of the before-crop and crop preprocessors.
class CCropParams : public virtual BObj::IObject {
public:
    BObj::CSize CropSize;
    int CropPosition = CP_None;
    int LongerSideSize = -1;
    bool RotateBy90 = false;
};

// The parameters of the main-branch preprocessor.
class CResizeParams : public virtual BObj::IObject {
public:
    BObj::CSize FrameSize;
    // False: stretched to FrameSize exactly.
    bool KeepAspectRatio = false;
    // A smaller result is padded to FrameSize.
    bool PadToSize = false;
    // Turned by 90 degrees when its orientation differs from FrameSize's.
    bool RotateToSizeOrientation = false;
};

// A crop window of 224 x 224 on a working size of 1024; the position is the user's to set.
BObj::CPtr<CCropParams> CreateDefaultCropParams();
// A frame of 216 x 384 (width x height) with all three flags set.
BObj::CPtr<CResizeParams> CreateDefaultResizeParams();

class IPreprocessor : public virtual BObj::IObject {
public:
    // The record of the preprocessor's kind; any other object, null
    // included, is an internal error. The record is kept, not copied.
    virtual void SetParams(BObj::IObject* params) = 0;
    // A null image or no parameters are internal errors.
    virtual BObj::CPtr<IImage> Preprocess(IImage* image) = 0;
};

// The image scaled by
//   max(max(CropSize) / min(W, H), LongerSideSize / max(W, H))
// and turned by 90 degrees when RotateBy90 is set; a side below 1 is an internal error.
class CBeforeCropPreprocessor : public IPreprocessor {
public:
    void SetParams(BObj::IObject* params) override;
    BObj::CPtr<IImage> Preprocess(IImage* image) override;

private:
    BObj::CPtr<CCropParams> params;
};

// The CropSize window at CropPosition (the centre at half the size
// difference, truncated); a position outside 0 to 4 is an internal error.
class CCropImagePreprocessor : public IPreprocessor {
public:
    void SetParams(BObj::IObject* params) override;
    BObj::CPtr<IImage> Preprocess(IImage* image) override;

private:
    BObj::CPtr<CCropParams> params;
};

// The image fitted into FrameSize (an image of exactly that size is
// returned itself), turned and padded as the record says. Black-and-white
// images are made gray first; a padded image that is neither gray nor
// colour is an internal error.
class CMainBranchImagePreprocessor : public IPreprocessor {
public:
    CMainBranchImagePreprocessor();

    void SetParams(BObj::IObject* params) override;
    BObj::CPtr<IImage> Preprocess(IImage* image) override;

private:
    BObj::CPtr<CResizeParams> params;
    BObj::CPtr<IImageServices> services;
};

// The size the main branch stretches a W x H image to: FrameSize without
// KeepAspectRatio, else (W, H) times min(max(frame) / max(W, H), min(frame)
// / min(W, H)), rounded half away from zero; a side below 1 is an internal error.
BObj::CSize CalculateFittedSize(const BObj::CSize& imageSize, const CResizeParams& params);

// The centre window of the default crop record, 224 x 224, turned first when `rotate` is set.
BObj::CPtr<IImage> PreprocessCropBranch(IImage* image, bool rotate);
// The image fitted and padded into the default frame, 216 x 384.
BObj::CPtr<IImage> PreprocessMainBranch(IImage* image);

} // namespace Image::ImageType
