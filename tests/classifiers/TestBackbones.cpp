/*
 * Builds small networks that stand in for the real backbones, and the gray pages to run through
 * them. A network is one source, one mean pooling layer and a sink, so its output is simply the
 * mean darkness of each grid cell and can be predicted by hand. The Save functions store it under
 * the file name that belongs to the backbone, and Extractor() creates the object that is
 * initialised for the same backbone.
 */
#include "TestBackbones.h"
#include "support/TestImages.h"
#include "cnn/CnnTestSupport.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/ImageBlobFiller.h"
#include "image/Image.h"
#include "vexml/PoolingLayers.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <gtest/gtest.h>
#include <vector>

namespace ClassifiersTest {

namespace {

// Darkness / 255 of a gray image, one channel, at the image's own size.
class CGrayDarknessFiller : public Image::Cnn::IImageSourceBlobFiller {
public:
    void ReadSettings(const VexML::CDnnSettingsReader&, const BObj::CString&) override {}
    VexML::CBlobDesc GetBlobDesc(const BObj::CSize& size, int batchCount) const override
    {
        // The channel count is not set here; FillBlob checks that the blob it receives has exactly
        // one.
        VexML::CBlobDesc desc(VexML::CT_Float);
        desc.SetDimSize(VexML::BD_BatchWidth, batchCount);
        desc.SetDimSize(VexML::BD_Height, size.cy);
        desc.SetDimSize(VexML::BD_Width, size.cx);
        return desc;
    }
    void FillBlob(Image::IImage* image, int index, VexML::CDnnBlob* blob) override
    {
        // A failed ASSERT leaves this function at once, so the blob's data stays unwritten and the
        // test is marked as failed.
        ASSERT_EQ(image->GetKind(), Image::IK_Gray);
        ASSERT_EQ(blob->GetChannelsCount(), 1);
        const BObj::CPtr<Image::IGrayImageReader> reader =
            BObj::CheckedCast<Image::IGrayImageReader>(image->GetReader());
        const int width = blob->GetWidth();
        const int height = blob->GetHeight();
        // Nothing is scaled or cropped here, so the image must match the blob's size exactly.
        ASSERT_EQ(image->GetInfo()->GetWidth(), width);
        ASSERT_EQ(image->GetInfo()->GetHeight(), height);
        std::vector<float> values(static_cast<std::size_t>(width) * height);
        for(int y = 0; y < height; ++y) {
            const BObj::BYTE* line = reader->GetLine(y);
            for(int x = 0; x < width; ++x) {
                values[static_cast<std::size_t>(y) * width + x] = line[x] / 255.0f;
            }
            reader->ReleaseLine(y);
        }
        // The index selects this image's part of the batch; the other images' values are left
        // alone.
        blob->GetMathEngine().DataExchangeTyped(blob->GetObjectData<float>(index), values.data(), values.size());
    }
    // The filler has no fields, so a version number is all it has to store.
    void Serialize(BObj::CArchive& archive) override { archive.SerializeVersion(0); }
};

BOBJ_REGISTER_CLASS(CGrayDarknessFiller, u"ClassifiersTest.GrayDarknessFiller");

void buildBackbone(Image::Cnn::CStorageBuilder& builder, Image::TCnnBackbone backbone, int cells)
{
    const Image::CCnnBackboneInput input = Image::BackboneInput(Image::BackboneDisplayName(backbone));
    builder.AddSource("image");
    if(input.Channels == 3) {
        builder.SetFiller("image", CnnTest::DarknessFiller().Ptr());
    } else {
        BObj::CPtr<VexML::IDnnSourceBlobFiller> filler(new CGrayDarknessFiller);
        builder.SetFiller("image", filler.Ptr());
    }
    BObj::CPtr<VexML::CMeanPoolingLayer> pooling(new VexML::CMeanPoolingLayer(builder.MathEngine()));
    pooling->SetName("cells");
    // Filter and stride are equal, so the cells touch without overlapping. The division drops
    // remainders: a side of 224 with 3 cells gives cells of 74 and leaves the last 2 lines out. A
    // cell count above the input's side would make the filter 0.
    pooling->SetFilterHeight(input.Height / cells);
    pooling->SetFilterWidth(input.Width / cells);
    pooling->SetStrideHeight(input.Height / cells);
    pooling->SetStrideWidth(input.Width / cells);
    builder.AddLayer(*pooling, "image");
    builder.AddSink("features", "cells");
}

} // namespace

void SaveBackbone(const TestSupport::CModelFolder& folder, Image::TCnnBackbone backbone, int cells)
{
    Image::Cnn::CStorageBuilder builder;
    buildBackbone(builder, backbone, cells);
    folder.Save(builder, Image::CImageAnalysisPatternsManager::BackboneFile(Image::BackboneDisplayName(backbone)));
}

void SaveTwoSinksBackbone(const TestSupport::CModelFolder& folder, Image::TCnnBackbone backbone)
{
    Image::Cnn::CStorageBuilder builder;
    buildBackbone(builder, backbone, 3);
    // Both sinks read the same pooling layer, so the second sink is the only difference from the
    // network of SaveBackbone with 3 cells.
    builder.AddSink("again", "cells");
    folder.Save(builder, Image::CImageAnalysisPatternsManager::BackboneFile(Image::BackboneDisplayName(backbone)));
}

BObj::CPtr<Image::CCnnFeaturesExtractor> Extractor(Image::TCnnBackbone backbone)
{
    BObj::CPtr<Image::CCnnFeaturesExtractor> extractor =
        BObj::CreateObject<Image::CCnnFeaturesExtractor>(Image::CnnFeaturesExtractorClassName);
    extractor->InitializeByType(backbone);
    return extractor;
}

BObj::CPtr<Image::IImage> GrayImage(int width, int height, int (*value)(int x, int y))
{
    return TestSupport::MakeGrayImage(width, height, value, 300);
}

} // namespace ClassifiersTest

namespace ClassifiersTest {

BObj::CPtr<Image::IImage> KindPage(TPageKind kind, int variant)
{
    // For variants from 0 up the shift stays within -6 to 6 and repeats after 13 variants; variant
    // 0 gives -6 and variant 1 gives 1. The ink stays within 200 to 255, so it is dark in each
    // variant.
    const int shift = (variant * 7) % 13 - 6;
    const int ink = 200 + (variant * 11) % 56;
    return TestSupport::MakeGrayImage(
        240, 240,
        [&](int x, int y) {
            switch(kind) {
            case PK_Centre:
                // The shift moves the layout right and up by the same amount. A third of the side
                // is 80 pixels, so this 70-pixel square leaves the middle cell, 80 to 159, by one
                // pixel at most, as at shift 6, where it covers columns 91 to 160.
                return x >= 85 + shift && x < 155 + shift && y >= 85 - shift && y < 155 - shift ? ink : 0;
            case PK_Frame:
                // The shift widens one side of the frame and narrows the opposite one, so the two
                // together stay 100 pixels wide.
                return x < 50 + shift || x >= 190 + shift || y < 50 - shift || y >= 190 - shift ? ink : 0;
            case PK_Corners: {
                const bool left = x < 60 + shift;
                const bool right = x >= 180 + shift;
                const bool top = y < 60 - shift;
                const bool bottom = y >= 180 - shift;
                // Ink needs a side column and a top or bottom row at once; with only one of them
                // the pixel would belong to a frame.
                return (left || right) && (top || bottom) ? ink : 0;
            }
            }
            // Each kind returns inside the switch, so this is reached only by a value outside the
            // enumeration, which gives a blank page.
            return 0;
        },
        300);
}

} // namespace ClassifiersTest
