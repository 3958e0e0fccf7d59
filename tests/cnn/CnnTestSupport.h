// Helpers of the CNN runtime's tests: images of the image module, a model
// folder for the patterns manager, and the colour filler's computation.
#pragma once
#include "vexml/TestSupport.h"
#include "vexml/BaseLayer.h"
#include "brioobj/Archive.h"
#include "support/TempFolder.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/StorageBuilder.h"
#include "image/Image.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include "brioobj/SharedFiles.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace CnnTest {

using TPixel = std::array<int, 3>; // blue, green, red

inline BObj::CPtr<Image::IImageServices> ImageServices()
{
    return BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
}

// A colour image whose pixel (x, y) is pixel(x, y), at 300 dpi.
inline BObj::CPtr<Image::IImage> ColorImage(int width, int height, const std::function<TPixel(int, int)>& pixel)
{
    BObj::CPtr<Image::IImage> image;
    ImageServices()->CreateColorImage(image, width, height, 300, 300);
    const BObj::CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            const TPixel p = pixel(x, y);
            for(int c = 0; c < 3; ++c) {
                line[3 * x + c] = static_cast<BObj::BYTE>(p[c]);
            }
        }
        writer->ReleaseLine(y);
    }
    return image;
}

inline TPixel Gradient(int x, int y)
{
    return {(x * 37 + y * 11) % 256, (x * 5 + y * 23 + 40) % 256, (x * y + 7) % 256};
}

// A colour filler of that target size (0 x 0 keeps each image's size),
// normalising to (value - 128) / 64 in blue, green, red order.
inline BObj::CPtr<Image::Cnn::IColorImageResizeAndNormalizeDataFiller> ColorFiller(int width, int height)
{
    auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
    filler->SetResizeParams(Image::Cnn::CColorImageResizeParams{BObj::CSize(width, height)});
    Image::Cnn::CColorNormalizationParams normalization;
    for(int c = 0; c < 3; ++c) {
        normalization.Mean[c] = 128;
        normalization.Scale[c] = 1.0f / 64;
    }
    filler->SetNormalizationParams(normalization);
    return filler;
}

// What ColorFiller writes for an image of its own size: H x W x 3 floats.
inline std::vector<float> NormalizedPixels(int width, int height, const std::function<TPixel(int, int)>& pixel)
{
    std::vector<float> values;
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            const TPixel p = pixel(x, y);
            for(int c = 0; c < 3; ++c) {
                values.push_back((static_cast<float>(p[c]) - 128.0f) * (1.0f / 64));
            }
        }
    }
    return values;
}

// A shared-files root with an "Image.Patterns" folder for the patterns
// manager, set for the lifetime of the object.
// Colour images as darkness / 255 (1 - brightness / 255) in three channels,
// with the filler's default resizing.
inline BObj::CPtr<Image::Cnn::IColorImageResizeAndNormalizeDataFiller> DarknessFiller()
{
    auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
    Image::Cnn::CColorNormalizationParams normalization;
    for(int c = 0; c < 3; ++c) {
        normalization.Mean[c] = 255;
        normalization.Scale[c] = -1.0f / 255;
    }
    filler->SetNormalizationParams(normalization);
    return filler;
}

// A layer that gives its input another descriptor of the same element count
// (the reshape a SOLO head ends with). Each test binary registers it under
// its own name.
class CReshapeTestLayer : public VexML::CBaseLayer {
public:
    CReshapeTestLayer() : CBaseLayer(VexML::GetDefaultCpuMathEngine(), "Reshape", false) {}
    VexML::CBlobDesc Shape;
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        for(int d = 0; d < VexML::BD_Count; ++d) {
            int size = Shape.DimSize(d);
            archive.Serialize(size);
            if(archive.IsLoading()) {
                Shape.SetDimSize(d, size);
            }
        }
    }

protected:
    void Reshape() override
    {
        BObjAssert(inputDescs[0].BlobSize() == Shape.BlobSize());
        outputDescs.Add(Shape);
    }
    void RunOnce() override { outputBlobs[0]->CopyFrom(inputBlobs[0].Ptr()); }
};

class CModelFolder {
public:
    CModelFolder()
    {
        temp.MakeFolder("Image.Patterns");
        if(const char* old = std::getenv(BObj::SharedFilesPathVariable)) {
            hadOld = true;
            oldValue = old;
        }
        setenv(BObj::SharedFilesPathVariable, temp.Path().c_str(), 1);
    }
    ~CModelFolder()
    {
        if(hadOld) {
            setenv(BObj::SharedFilesPathVariable, oldValue.c_str(), 1);
        } else {
            unsetenv(BObj::SharedFilesPathVariable);
        }
    }
    CModelFolder(const CModelFolder&) = delete;
    CModelFolder& operator=(const CModelFolder&) = delete;

    BObj::CUnicodeString PathOf(const std::string& modelName) const
    {
        return temp.UPath("Image.Patterns/" + modelName);
    }

private:
    TestSupport::CTempFolder temp{"cnn-models"};
    bool hadOld = false;
    std::string oldValue;
};

} // namespace CnnTest
