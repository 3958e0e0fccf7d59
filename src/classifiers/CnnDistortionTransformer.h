// The distortion transformer ("Image.Analysis.CnnDistortionImageTransformerClass")
// and its parameters ("Image.Analysis.CnnDistortionImageTransformerParamsClass"):
// a randomly altered gray copy of a training image, so that classes with too
// few samples get believable extra ones. Each call, with a random decision
// per step, crops the image to its content and places it at a random
// position on a page of the source size, cuts a random part that keeps the
// aspect ratio, turns it by a random multiple of 360 / steps degrees,
// converts it to gray and corrects brightness and contrast by random
// amounts. The transformer owns its generator (seed 195948557), so a
// sequence of calls is reproducible from a new transformer or from a stored one.
#pragma once
#include "image/Algorithm.h"
#include "image/Image.h"
#include "vexml/Random.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* CnnDistortionTransformerClassName =
    u"Image.Analysis.CnnDistortionImageTransformerClass";
inline constexpr const char16_t* CnnDistortionTransformerParamsClassName =
    u"Image.Analysis.CnnDistortionImageTransformerParamsClass";

// The settings of the distortions; they change only by loading.
class CCnnDistortionTransfromerParams : public virtual BObj::IObject {
public:
    // Brightness and contrast settings are drawn from [-100 a, 100 a].
    double GetBrightnessAmplitude() const { return brightnessAmplitude; }
    // The least share of the area the random crop keeps.
    double GetMinCropArea() const { return minCropArea; }
    // Rotation angles are multiples of 360 / steps degrees; 0 turns rotation off.
    int GetRotationSteps() const { return rotationSteps; }

    // Version 0: the amplitude and the crop area as doubles, the steps as an
    // int32. Loading refuses (ERR_BAD_ARCHIVE, the object unchanged) an
    // amplitude outside [0, 1] (settings beyond +-100), a crop area outside
    // (0, 1] and negative steps.
    void Serialize(BObj::CArchive& archive) override;

private:
    double brightnessAmplitude = 0.2;
    double minCropArea = 0.8;
    int rotationSteps = 4;
};

class CCnnDistortionTransfromer : public IImageTransformer {
public:
    static constexpr unsigned int Seed = 195948557;
    static constexpr float DistortionProbability = 0.5f;
    // The stored generator state: this many 32-bit words.
    static constexpr int StoredStateWords = 1024 + 2;

    // A gray image; the params must be a CCnnDistortionTransfromerParams.
    void Transform(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override;

    // The generator's state, StoredStateWords raw words (the generator's own
    // state first, the rest zero). Loading refuses other words beyond the
    // state and a state of all zeros with ERR_BAD_ARCHIVE.
    void Serialize(BObj::CArchive& archive) override;

    const BObj::CPtr<CCnnDistortionTransfromerParams>& GetParams() const { return params; }
    BObj::CSize GetSourceSize() const { return sourceSize; }

private:
    BObj::CSize sourceSize;
    BObj::CPtr<CCnnDistortionTransfromerParams> params;
    VexML::CRandom random{Seed};

    bool decide() { return DistortionProbability > random.Uniform(0.0, 1.0); }
    BObj::CPtr<IImage> placeOnCanvas(IImage* cropped);
    BObj::CPtr<IImage> cropRandomly(IImage* image);
    BObj::CPtr<IImage> rotate(IImage* image);
    BObj::CPtr<IImage> correctBrightness(IImage* image);
};

// The content crop's rectangle in a W x H image from the extent of the
// image shrunk by `scale`: least stroke start, empty lines at the top,
// greatest stroke end and lines down to the last inked one, mapped back and
// kept inside the image; internal error when it falls outside.
BObj::CRect ContentRectangle(int leastStart, int emptyTop, int greatestEnd, int inkedBottom, double scale,
                             const BObj::CSize& size);
// The image cut to its ink: shrunk to 64 pixels on the shorter side, closed,
// binarised and measured; an image without ink is returned itself.
BObj::CPtr<IImage> CropToContent(IImage* image);

} // namespace Image
