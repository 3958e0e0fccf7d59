// The extractors over the OpenCV helper library on a textured scene and its
// view rotated by 90 degrees and scaled by 1.5: mutual nearest neighbours of
// the descriptors map by the known transform.
#include "TexturedScene.h"
#include "features/DetectorParams.h"
#include "features/PointDescriptor.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::IFeaturesExtractor;
using Image::IPointDescriptor;
using TestSupport::CScenePoint;

constexpr int Width = 320;
constexpr int Height = 256;
// The scale ties the view's size to the scene's with the sides exchanged by the turn. ViewWidth
// and ViewHeight are written out as numbers, so they must be changed together with it.
constexpr double Scale = 1.5;
constexpr int ViewWidth = 384;  // Height * Scale
constexpr int ViewHeight = 480; // Width * Scale

// Built once on first use. The original and the view are both drawn from this one object, which is
// what makes the known transform hold between them.
const TestSupport::CTexturedScene& Scene()
{
    static const TestSupport::CTexturedScene scene(7, Width, Height, 260);
    return scene;
}

// The view: the scene turned clockwise by 90 degrees, then scaled.
CScenePoint ViewToScene(double u, double v)
{
    // The view's corner (0, 0) shows the scene point (0, 256), the bottom left corner, as a
    // clockwise turn requires.
    return {v / Scale, Height - u / Scale};
}
// The exact inverse of ViewToScene: (0, 256) goes to (0, 0) and (320, 0) to (384, 480). The view
// is drawn with one function and matches are checked with the other, so a change to either needs
// the same change in its partner.
CScenePoint SceneToView(double x, double y)
{
    return {Scale * (Height - y), Scale * x};
}

// Rendered once and shared by the extractor cases. The identity map makes scene and image
// coordinates agree.
const CPtr<Image::IImage>& Original()
{
    static const CPtr<Image::IImage> image = TestSupport::RenderScene(Scene(), Width, Height, [](double x, double y) {
        return CScenePoint{x, y};
    });
    return image;
}

// The renderer asks which scene point each view pixel shows, so it takes the map from view to
// scene.
const CPtr<Image::IImage>& View()
{
    static const CPtr<Image::IImage> image = TestSupport::RenderScene(Scene(), ViewWidth, ViewHeight, ViewToScene);
    return image;
}

// The two arrays run in parallel: Descriptors[i] belongs to Points[i].
struct CExtracted {
    CArray<CFeaturePoint> Points;
    CArray<CPtr<IPointDescriptor>> Descriptors;
};

struct CExtractorCase {
    const char* Name;
    const char16_t* Extractor;
    // Detector parameters (null when the extractor takes them in SetImage).
    std::function<CPtr<Image::IFeaturesDetectorParams>()> DetectorParams;
    // Parameters passed to SetImage; an empty function means null.
    std::function<CPtr<BObj::IObject>()> ImageParams;
    // The share of mutual matches the transform must confirm: ORB's points
    // of the coarser pyramid levels sit less exactly.
    double MinConsistentShare;
};

// GoogleTest finds this function through the type's namespace and prints the case by name in place
// of its raw bytes.
void PrintTo(const CExtractorCase& test, std::ostream* out)
{
    *out << test.Name;
}

// The order matters: the image is set first, then points are detected in it, and those points are
// then described.
CExtracted Extract(const CExtractorCase& test, Image::IImage* image)
{
    const CPtr<IFeaturesExtractor> extractor = BObj::CreateObject<IFeaturesExtractor>(test.Extractor);
    // An empty std::function throws when called, so it is tested first and turned into a null
    // pointer.
    const CPtr<BObj::IObject> imageParams = test.ImageParams ? test.ImageParams() : nullptr;
    extractor->SetImage(image, imageParams.Ptr());
    const CPtr<Image::IFeaturesDetectorParams> params = test.DetectorParams ? test.DetectorParams() : nullptr;
    CExtracted result;
    extractor->DetectFeaturePoints(params.Ptr(), result.Points);
    // The points are passed for reading and writing, because an extractor may drop those it cannot
    // describe. The caller checks afterwards that both arrays have the same length.
    extractor->ComputeDescriptors(nullptr, result.Points, result.Descriptors);
    return result;
}

// Only the first descriptor is asked for its kind, so both must come from the same extractor
// setup. The squared distance is enough, as it orders neighbours just as the distance itself does.
double Distance(const IPointDescriptor& a, const IPointDescriptor& b)
{
    return a.IsBinary() ? Image::CalcHammingDistance(a, b) : Image::CalcSquaredL2Distance(a, b);
}

// Returns -1 for an empty set. The strict comparison keeps the lowest index when distances are
// equal, so the result does not vary between runs.
int Nearest(const IPointDescriptor& query, const CArray<CPtr<IPointDescriptor>>& set)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for(int i = 0; i < set.Size(); ++i) {
        const double d = Distance(query, *set[i]);
        if(d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Consistent counts a part of Matches, so it never exceeds it.
struct CMatchCount {
    int Matches = 0;
    int Consistent = 0;
};

// Brute-force mutual nearest neighbours and how many of them the transform confirms.
CMatchCount MatchByTransform(const CExtracted& original, const CExtracted& view)
{
    // Holds the nearest original point for each view point, computed once so that the loop below
    // can test mutuality by a lookup.
    std::vector<int> backward(static_cast<std::size_t>(view.Descriptors.Size()));
    for(int j = 0; j < view.Descriptors.Size(); ++j) {
        backward[static_cast<std::size_t>(j)] = Nearest(*view.Descriptors[j], original.Descriptors);
    }
    CMatchCount count;
    for(int i = 0; i < original.Descriptors.Size(); ++i) {
        const int j = Nearest(*original.Descriptors[i], view.Descriptors);
        // The test for -1 must come first, as it guards the index into backward. If point 3 has
        // view point 5 as its nearest but backward[5] is 8, the pair is not mutual and is left
        // out.
        if(j < 0 || backward[static_cast<std::size_t>(j)] != i) {
            continue;
        }
        ++count.Matches;
        // Pixel centres sit at whole coordinates; the scene's at halves.
        const CScenePoint expected =
            SceneToView(original.Points[i].Position.x + 0.5, original.Points[i].Position.y + 0.5);
        // The half pixel added for the scene is taken off again here. An original point (10, 20)
        // is the scene point (10.5, 20.5), which maps to (353.25, 15.75) and so to the view
        // position (352.75, 15.25).
        const double dx = expected.X - 0.5 - view.Points[j].Position.x;
        const double dy = expected.Y - 0.5 - view.Points[j].Position.y;
        // The tolerance is measured in view pixels, so 2 means about 1.33 pixels of the original
        // image.
        if(std::hypot(dx, dy) <= 2.0) {
            ++count.Consistent;
        }
    }
    return count;
}

CPtr<BObj::IObject> AkazeParams(int kind)
{
    const auto params = BObj::CreateObject<Image::IAKAZEDetectorParams>(u"Image.Analysis.AKAZEDetectorParams");
    params->SetDescriptorKind(kind);
    return params;
}

// The first function of each row supplies detector parameters and the second supplies the ones for
// SetImage. AKAZE takes its descriptor kind by the second way, and KAZE runs here with neither.
// Names must be unique and made of letters, digits or underscores, because they become part of the
// test names.
const CExtractorCase ExtractorCases[] = {
    {"SIFT",
     u"Image.Analysis.SIFTFeaturesExtractor",
     [] { return BObj::CreateObject<Image::IFeaturesDetectorParams>(u"Image.Analysis.SIFTDetectorParams"); },
     {},
     0.8},
    {"ORB",
     u"Image.Analysis.ORBFeaturesExtractor",
     [] { return BObj::CreateObject<Image::IFeaturesDetectorParams>(u"Image.Analysis.ORBDetectorParams"); },
     {},
     0.55},
    {"AKAZEBinary", u"Image.Analysis.AKAZEFeaturesExtractor", {}, [] { return AkazeParams(1); }, 0.8},
    {"AKAZEFloat", u"Image.Analysis.AKAZEFeaturesExtractor", {}, [] { return AkazeParams(0); }, 0.8},
    {"KAZE", u"Image.Analysis.KAZEFeaturesExtractor", {}, {}, 0.8},
    {"BRISK",
     u"Image.Analysis.BRISKFeaturesExtractor",
     [] { return BObj::CreateObject<Image::IFeaturesDetectorParams>(u"Image.Analysis.BRISKDetectorParams"); },
     {},
     0.75},
};

class HelperExtractorsMatch : public testing::TestWithParam<CExtractorCase> {};

TEST_P(HelperExtractorsMatch, MutualNeighboursFollowTheTransform)
{
    const CExtracted original = Extract(GetParam(), Original().Ptr());
    const CExtracted view = Extract(GetParam(), View().Ptr());
    // The sizes must agree before matching starts, since MatchByTransform uses a descriptor's
    // index to look up its point.
    ASSERT_EQ(original.Points.Size(), original.Descriptors.Size());
    ASSERT_EQ(view.Points.Size(), view.Descriptors.Size());
    const CMatchCount count = MatchByTransform(original, view);
    RecordProperty("matches", count.Matches);
    RecordProperty("consistent", count.Consistent);
    // Without a minimum number of matches the share below would say little, as a single correct
    // match would already pass it.
    EXPECT_GE(count.Matches, 30) << original.Points.Size() << " and " << view.Points.Size() << " points";
    // The comparison is strict and relative to the matches found: ORB with 100 matches needs at
    // least 56 consistent ones.
    EXPECT_GT(count.Consistent, GetParam().MinConsistentShare * count.Matches)
        << count.Consistent << " of " << count.Matches;
}

INSTANTIATE_TEST_SUITE_P(Extractors, HelperExtractorsMatch, testing::ValuesIn(ExtractorCases),
                         [](const testing::TestParamInfo<CExtractorCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
