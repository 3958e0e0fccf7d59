#include "FeaturePoints.h"
#include "image/Features.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Host {

const char* const FeaturesUsage = "features IMAGE [--kind NAME] [--max N]";
const char* const FeaturesHelp =
    "Finds the feature points of the image (PNG, JPEG, BMP or TIFF) and prints their number, then\n"
    "the first points one a line: x, y, size, angle in radians (-1 when the point has none) and response.\n"
    "  --kind NAME   the extractor: fast (the default), akaze, kaze, orb, sift or brisk, each with\n"
    "                its default parameters\n"
    "  --max N       the number of points printed (10 by default, 0 for the count only)";

namespace {

// An extractor kind: the extractor's registered class, the parameters it
// takes with the image and those it takes for detection (null for none).
struct CKind {
    const char* Name;
    const char16_t* Extractor;
    const char16_t* ImageParams;
    const char16_t* DetectorParams;
};

const CKind Kinds[] = {
    {"fast", u"Image.Analysis.FASTFeaturesDetector", nullptr, u"Image.Analysis.FASTDetectorParams"},
    {"akaze", u"Image.Analysis.AKAZEFeaturesExtractor", u"Image.Analysis.AKAZEDetectorParams", nullptr},
    {"kaze", u"Image.Analysis.KAZEFeaturesExtractor", u"Image.Analysis.AKAZEDetectorParams", nullptr},
    {"orb", u"Image.Analysis.ORBFeaturesExtractor", nullptr, u"Image.Analysis.ORBDetectorParams"},
    {"sift", u"Image.Analysis.SIFTFeaturesExtractor", nullptr, u"Image.Analysis.SIFTDetectorParams"},
    {"brisk", u"Image.Analysis.BRISKFeaturesExtractor", nullptr, u"Image.Analysis.BRISKDetectorParams"},
};

const CKind& FindKind(const std::string& name)
{
    std::string known;
    for(const CKind& kind : Kinds) {
        if(name == kind.Name) {
            return kind;
        }
        known += std::string(known.empty() ? "" : ", ") + kind.Name;
    }
    throw std::runtime_error("unknown kind '" + name + "'; the kinds are " + known);
}

std::vector<std::string> KindNames()
{
    std::vector<std::string> names;
    for(const CKind& kind : Kinds) {
        names.emplace_back(kind.Name);
    }
    return names;
}

// A new object of the registered class as T; a class the loaded modules do
// not register is a failure naming it.
template<class T>
BObj::CPtr<T> Create(const char16_t* name)
{
    BObj::CPtr<T> object = BObj::CreateObject<T>(name);
    if(object == nullptr) {
        throw std::runtime_error("the loaded modules have no class '" + BObj::Utf16ToUtf8(name) + "'");
    }
    return object;
}

} // namespace

CLI::App* AddFeaturesCommand(CLI::App& program, CFeaturesRequest& request)
{
    CLI::App* command = program.add_subcommand(
        "features", "finds the feature points of an image and prints their count and the first ones");
    // The options' help is the command's help text; the checks' own
    // descriptions stay out of the type names their errors show.
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--kind", request.Kind)->type_name("NAME")->check(CLI::IsMember(KindNames()).description(""));
    command->add_option("--max", request.PrintedCount)
        ->type_name("N")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()).description(""));
    return command;
}

void PrintFeaturePoints(const CFeaturesRequest& request, std::FILE* output)
{
    const CKind& kind = FindKind(request.Kind);
    const auto services = Create<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->LoadImage(image, BObj::CUnicodeString(BObj::Utf8ToUtf16(request.ImagePath)));

    const auto extractor = Create<Image::IFeaturesExtractor>(kind.Extractor);
    BObj::CPtr<BObj::IObject> imageParams;
    if(kind.ImageParams != nullptr) {
        imageParams = Create<BObj::IObject>(kind.ImageParams);
    }
    BObj::CPtr<Image::IFeaturesDetectorParams> detectorParams;
    if(kind.DetectorParams != nullptr) {
        detectorParams = Create<Image::IFeaturesDetectorParams>(kind.DetectorParams);
    }
    extractor->SetImage(image.Ptr(), imageParams.Ptr());
    BObj::CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(detectorParams.Ptr(), points);

    std::fprintf(output, "%d points\n", points.Size());
    for(int i = 0; i < points.Size() && i < request.PrintedCount; ++i) {
        const CFeaturePoint& p = points[i];
        std::fprintf(output, "%.2f %.2f %.2f %.4f %.4f\n", p.Position.x, p.Position.y, p.Size, p.Angle, p.Response);
    }
}

} // namespace Host
