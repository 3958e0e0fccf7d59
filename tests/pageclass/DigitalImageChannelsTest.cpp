// The digital-image features' light-grey test reads all three channels: a
// pale colour is light grey only when its smallest channel is at least 200
// and its channels spread less than 30, whichever channel is the odd one.
#include "pageclass/DigitalImageFeatures.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <array>

namespace {

using BObj::BYTE;
using BObj::CPtr;

// A 60 x 2 colour image: 40 pixels of (red, green, blue) on the top row, the rest white.
CPtr<Image::IImage> PaleRow(const std::array<BYTE, 3>& rgb)
{
    CPtr<Image::IImage> image;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->CreateColorImage(image, 60, 2, 0, 0);
    const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < 2; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < 60; ++x) {
            const bool coloured = y == 0 && x < 40;
            line[3 * x] = coloured ? rgb[2] : 255;
            line[3 * x + 1] = coloured ? rgb[1] : 255;
            line[3 * x + 2] = coloured ? rgb[0] : 255;
        }
        writer->ReleaseLine(y);
    }
    return image;
}

TEST(DigitalImageFeatures, EveryChannelDecidesWhetherAPixelIsLightGrey)
{
    struct CCase {
        std::array<BYTE, 3> Rgb;
        bool Run;
    };
    const CCase cases[] = {
        {{210, 150, 210}, true},   // green below 200
        {{200, 235, 200}, true},   // green 35 above the others
        {{150, 210, 210}, true},   // red below 200
        {{210, 210, 150}, true},   // blue below 200
        {{210, 220, 215}, false},  // light grey: the 40 pixels make no run
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Rgb[0]) << ", " << int(c.Rgb[1]) << ", " << int(c.Rgb[2]));
        Image::CDigitalFeaturesExtractor extractor;
        const VexML::CFloatVector features = extractor.Extract(PaleRow(c.Rgb).Ptr());
        // One run of 40 on a 60 x 2 image: count 1 / (3 · 1), longest, middle and mean 40 / 60.
        EXPECT_FLOAT_EQ(features[0], c.Run ? static_cast<float>(1.0 / 3.0) : 0.0f);
        for(int i = 1; i < 4; ++i) {
            EXPECT_FLOAT_EQ(features[i], c.Run ? static_cast<float>(40.0 / 60.0) : 0.0f) << i;
        }
    }
}

} // namespace
