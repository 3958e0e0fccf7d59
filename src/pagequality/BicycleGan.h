// The image-to-image generator ("Image.Analysis.BicycleGan"): runs the
// generator network "BicycleGanCnn.cnnmodel" on an image brightness-equalised
// twice and returns the generated colour image at the size of the source.
// The network's input filler (Image::CBicycleGanDataFiller) resizes and
// normalises the image and adds the noise channels; the generator undoes the
// normalisation on the output.
//
// The object takes the network and its filler from the patterns manager on
// its first generation and keeps them (those of that thread); one object
// serves one caller at a time (the filler's noise advances per image).
#pragma once
#include "cnn/BlobFillers.h"
#include "cnnservices/Storage.h"
#include "image/Image.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Image {

inline constexpr const char16_t* BicycleGanClassName = u"Image.Analysis.BicycleGan";
inline constexpr const char16_t* BicycleGanModelName = u"BicycleGanCnn.cnnmodel";

class IBicycleGan : public virtual BObj::IObject {
public:
    // A new colour image of the source's width and height; a null image is
    // an internal error.
    virtual BObj::CPtr<IImage> Generate(IImage* image) = 0;
};

class CBicycleGan : public IBicycleGan {
public:
    // A missing model, or a main input whose filler is not the generator's
    // own, is an internal error (at the first generation).
    BObj::CPtr<IImage> Generate(IImage* image) override;

private:
    BObj::CPtr<Cnn::IStorage> storage;
    BObj::CPtr<CBicycleGanDataFiller> filler;
    // The filler's normalisation: network value = (byte - offset) x scale.
    float channelScales[3] = {1, 1, 1};
    float channelOffsets[3] = {0, 0, 0};

    void takeNetwork();
    BObj::CPtr<IImage> generatedImage(const std::vector<float>& values, const BObj::CSize& size,
                                      const IImageInfo& info) const;
};

} // namespace Image
