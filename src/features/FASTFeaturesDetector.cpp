/*
 * Finds FAST corners on a gray copy of an image, shrunk first when its longer side exceeds the
 * limit in the parameters. The thresholds are tried in the order given until one yields enough
 * corners, and the points are returned in the coordinates of the image that was set. SetImage has
 * to come before DetectFeaturePoints, which asserts that an image is present. Only detection is
 * offered: the descriptor methods raise an internal error.
 */
#include "features/ExtractorMemory.h"
#include "features/FASTDetectorParams.h"
#include "features/FastCorners.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace Image {

namespace {

// The diameter given to the points at the size detection runs on.
constexpr double PointSize = 31.0;

} // namespace

class CFASTFeaturesDetector : public IFeaturesExtractor {
public:
    void SetImage(IImage* newImage, BObj::IObject*) override { image = newImage; }

    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override
    {
        points.DeleteAll();
        const auto* fastParams = dynamic_cast<const IFASTDetectorParams*>(params);
        BObjAssert(fastParams != nullptr && image != nullptr);
        CheckExtractorMemory(FastMemory, *image);
        BObj::CPtr<IImage> gray = ConvertImageToGray(image.Ptr());
        const BObj::CPtr<IImageInfo> info = image->GetInfo();
        const int maxSide = std::max(info->GetWidth(), info->GetHeight());
        // With a limit of 1000, a longer side of 2000 gives 0.5 and the image is shrunk; a side of
        // 800 gives 1.25 and the image keeps its size, as it is never enlarged.
        const double scale = static_cast<double>(fastParams->GetMaxSideLength()) / maxSide;
        const bool shrunk = scale < 1.0;
        if(shrunk) {
            gray = StretchImage(gray.Ptr(), scale, 0);
        }
        const BObj::CPtr<IImageInfo> grayInfo = gray->GetInfo();
        const int width = grayInfo->GetWidth();
        const int height = grayInfo->GetHeight();
        std::vector<BYTE> pixels;
        ReadGrayPixels(gray.Ptr(), pixels);

        BObj::CArray<int> thresholds;
        fastParams->GetThresholds(thresholds);
        for(const int threshold : thresholds) {
            // Cleared for each threshold, so the result holds the corners of the last threshold
            // tried and never a mix of several.
            points.DeleteAll();
            const std::vector<CFastCorner> corners = DetectFastCorners(pixels.data(), width, height, threshold);
            for(const CFastCorner& c : corners) {
                points.Add(shrunk ? shrunkPointAt(c, scale) : pointAt(c));
            }
            // The count ends the search but does not cut the list: with a count of 500, a
            // threshold that gives 730 corners returns all 730.
            if(static_cast<int>(corners.size()) >= fastParams->GetMaxPointsCount()) {
                break;
            }
        }
    }

    bool AreDescriptorsBinary() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    int GetDescriptorSize() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    void ComputeDescriptors(BObj::IObject*, BObj::CArray<CFeaturePoint>&,
                            BObj::CArray<BObj::CPtr<IPointDescriptor>>&) override
    {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    double GetSupportRadiusFactor() const override { return 1.0; }

private:
    BObj::CPtr<IImage> image;

    static CFeaturePoint pointAt(const CFastCorner& corner)
    {
        CFeaturePoint point;
        point.Position = {static_cast<double>(corner.X), static_cast<double>(corner.Y)};
        point.Size = PointSize;
        return point;
    }

    // A corner of the image shrunk by the scale, in the coordinates of the image.
    static CFeaturePoint shrunkPointAt(const CFastCorner& corner, double scale)
    {
        const double inverse = 1.0 / scale;
        CFeaturePoint point;
        // At scale 0.5 a corner at (101, 40) becomes (202, 80) with size 31 / 0.5 = 62; floor
        // keeps the coordinates whole, as in pointAt.
        point.Position = {std::floor(corner.X * inverse), std::floor(corner.Y * inverse)};
        point.Size = PointSize / scale;
        return point;
    }
};

BOBJ_REGISTER_CLASS(CFASTFeaturesDetector, u"Image.Analysis.FASTFeaturesDetector");

} // namespace Image
