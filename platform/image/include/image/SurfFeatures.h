// The experimental SURF classes and the vocabulary they come with:
//   "Image.Experimental.SURFDetectorParams"     ISURFDetectorParams
//   "Image.Experimental.SURFFeaturesExtractor"  IFeaturesExtractor: points
//       with orientation and 64-float descriptors
//   "Image.Experimental.SURFFeaturesDetector"   IFeaturesExtractor: points
//       only (its descriptor operations are internal errors)
//   "Image.ExperimentalPatternsManager"         IExperimentalPatternsManager
#pragma once
#include "image/Features.h"
#include "image/SettingErrors.h"
#include "brioobj/UnicodeString.h"

namespace Image {

// Detection settings of both SURF classes. A setting out of its range raises
// ERR_IMAGE_SETTING_OUT_OF_RANGE and keeps its value. Defaults and ranges:
//   max points count  -1 (no limit)  -1 or >= 1; the strongest points are kept
//   octaves count     4              1 ... 8
//   octave layers     2              1 ... 8 (filters per octave: layers + 2)
//   upright           false          true: every point gets angle 0
//   threshold         0.004          finite, >= 0
// The extractor compares the threshold with the Hessian determinant of
// the image's brightness in [0, 1], each box response divided by the
// filter's area; the detector with the determinant divided by the largest
// one of the image (so its threshold does not depend on the contrast).
class IMAGE_EXPORT ISURFDetectorParams : public IFeaturesDetectorParams {
public:
    virtual int GetOctavesCount() const = 0;
    virtual void SetOctavesCount(int count) = 0;
    virtual int GetOctaveLayersCount() const = 0;
    virtual void SetOctaveLayersCount(int count) = 0;
    virtual bool GetUpright() const = 0;
    virtual void SetUpright(bool upright) = 0;
    virtual double GetThreshold() const = 0;
    virtual void SetThreshold(double threshold) = 0;
};

// Hands out the vocabulary patterns of the SURF descriptors from the
// shared-files folders "Image.Patterns". Pattern 0 is "clusters.surf.256.1.icp".
class IMAGE_EXPORT IExperimentalPatternsManager : public virtual BObj::IObject {
public:
    // The file of a pattern; an index other than 0 is an internal error.
    virtual BObj::CUnicodeString GetPatternFileName(int index) const = 0;
    // The object stored polymorphically in the pattern's file, read from the
    // first shared-files folder that holds the file. No such file raises the
    // file exception FE_NotFound with the file name; a file that holds no
    // object raises ERR_BAD_ARCHIVE.
    virtual BObj::CPtr<BObj::IObject> GetPattern(int index) = 0;
};

} // namespace Image
