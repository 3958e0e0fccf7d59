// Passport spreads for the passport crop's tests: crop hypotheses of given
// corners, a drawn spread of two flat pages on a white ground, the same
// image in the other kinds, and the keypoint network answering six fixed
// points, saved under its model name in a test package folder.
#pragma once
#include "iddocs/PassportCropKeypointDetector.h"
#include "features/ImageToGray.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "cnnservices/ColorImageFiller.h"
#include "cnnservices/StorageBuilder.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <array>
#include <vector>

namespace PassportTest {

using TCorners = std::array<BObj::CPoint, 4>;

inline BObj::CPtr<Image::ICropHypothesis> MakePage(const TCorners& corners, double confidence)
{
    const auto page = BObj::CreateObject<Image::ICropHypothesis>(u"Image.CropHypothesis");
    for(int c = 0; c < 4; ++c) {
        page->SetCorner(c, corners[static_cast<std::size_t>(c)]);
    }
    page->SetConfidence(confidence);
    return page;
}

inline TCorners RectCorners(int left, int top, int right, int bottom)
{
    return {BObj::CPoint(left, top), BObj::CPoint(right, top), BObj::CPoint(right, bottom), BObj::CPoint(left, bottom)};
}

inline TCorners CornersOf(const Image::ICropHypothesis& page)
{
    return {page.GetCorner(0), page.GetCorner(1), page.GetCorner(2), page.GetCorner(3)};
}

inline BObj::CSize SizeOf(Image::IImage& image)
{
    const BObj::CPtr<Image::IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// The darkness (0 white, 255 black) of a pixel of any kind of image.
inline int DarknessAt(Image::IImage& image, int x, int y)
{
    std::vector<BObj::BYTE> pixels;
    Image::ReadGrayPixels(Image::ConvertImageToGray(&image).Ptr(), pixels);
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(SizeOf(image).cx) + static_cast<std::size_t>(x)];
}

// The gray image in the kind: black and white split at the darkness 127, or colour.
inline BObj::CPtr<Image::IImage> InKind(Image::IImage& gray, int kind)
{
    if(kind == Image::IK_Gray) {
        return BObj::CPtr<Image::IImage>(&gray);
    }
    BObj::CPtr<Image::IImage> result;
    if(kind == Image::IK_BlackWhite) {
        Image::ConvertToRLEImage(result, &gray, 127, nullptr);
        return result;
    }
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    const BObj::CSize size = SizeOf(gray);
    services->CreateColorImage(result, size.cx, size.cy, 300, 300);
    services->PasteImage(gray, *result, BObj::CPoint(0, 0), 0);
    return result;
}

// A white image with two filled rectangles (right and bottom exclusive) of the darknesses.
struct CDrawnPage {
    BObj::CRect Rect;
    int Darkness;
};

inline BObj::CPtr<Image::IImage> DrawPages(const BObj::CSize& size, const std::vector<CDrawnPage>& pages)
{
    return TestSupport::MakeGrayImage(size.cx, size.cy, [&](int x, int y) {
        for(const CDrawnPage& page : pages) {
            if(x >= page.Rect.left && x < page.Rect.right && y >= page.Rect.top && y < page.Rect.bottom) {
                return page.Darkness;
            }
        }
        return 0;
    }, 300);
}

// Six keypoints (x, y), each coordinate in [-1, 1] across the image.
using TKeypoints = std::vector<float>;

// A network that answers the values whatever the image: the image at 4 x 4
// in three channels, a fully connected layer of zero weights whose free
// terms are the values.
inline void SaveKeypointNetwork(const TestSupport::CModelFolder& folder, const TKeypoints& values)
{
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    const auto filler = BObj::CreateObject<Image::Cnn::IColorImageResizeAndNormalizeDataFiller>(
        Image::Cnn::ColorImageResizeAndNormalizeDataFillerName);
    filler->SetResizeParams(Image::Cnn::CColorImageResizeParams{BObj::CSize(4, 4)});
    builder.SetFiller("image", filler.Ptr());
    builder.AddFullyConnected("points", "image", static_cast<int>(values.size()),
        std::vector<float>(values.size() * 4 * 4 * 3, 0.0f), values);
    builder.AddSink("out", "points");
    folder.Save(builder, Image::PassportCropKeypointsModelName);
}

} // namespace PassportTest
