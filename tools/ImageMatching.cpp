#include "ImageMatching.h"
#include "FeatureExtraction.h"
#include "HostObjects.h"
#include "features/FeatureMatchesVerifier.h"
#include "features/FeaturePointsMatcher.h"
#include <CLI/CLI.hpp>

namespace Host {

const char* const MatchUsage = "match IMAGE1 IMAGE2 [--kind NAME]";
const char* const MatchHelp =
    "Finds the feature points of two images (PNG, JPEG, BMP or TIFF), matches them by their descriptors\n"
    "and verifies the matches by a robust estimation of the projective transform from the first image to\n"
    "the second. Prints the number of matches, the number of inliers (0 when there are fewer than 8\n"
    "matches to verify), then the transform's 3 x 3 matrix, one row a line, or \"no verified match\" when\n"
    "fewer than 8 matches agree with one.\n"
    "  --kind NAME   the extractor: sift (the default), akaze, kaze, orb or brisk, each with its default\n"
    "                parameters (fast finds points without descriptors)";

namespace {

// The logo search's verification of a pattern's matches: samples of points at
// least 2.3 pixels apart, inliers 3 pixels apart carried within 10 pixels
// both ways, 20000 samples; at least 8 matches to verify, 8 inliers to
// accept.
constexpr CAdaptedRansacSettings VerificationSettings{2.3, 3.0, 10.0, 20000};
constexpr int MinMatchesCount = 8;
constexpr int MinInliersCount = 8;

struct CImagePoints {
    BObj::CPtr<Image::IImage> Picture;
    BObj::CArray<CFeaturePointWithDescriptor> Points;
};

BObj::CArray<CPointMatch> Match(const CImagePoints& first, const CImagePoints& second, double maxDistance)
{
    BObj::CArray<CPointMatch> matches;
    // No points in an image: nothing to match, no error.
    if(!first.Points.IsEmpty() && !second.Points.IsEmpty()) {
        Create<Image::IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher")
            ->Match(first.Points, second.Points, Image::IFeaturePointsMatcher::SK_SearchTrees, maxDistance, matches);
    }
    return matches;
}

} // namespace

CLI::App* AddMatchCommand(CLI::App& program, CMatchRequest& request)
{
    CLI::App* command = program.add_subcommand(
        "match", "matches the feature points of two images and prints the verified transform between them");
    // The options' help is the command's help text; the checks' own
    // descriptions stay out of the type names their errors show.
    command->add_option("IMAGE1", request.FirstImagePath)->required();
    command->add_option("IMAGE2", request.SecondImagePath)->required();
    command->add_option("--kind", request.Kind)
        ->type_name("NAME")
        ->check(CLI::IsMember(ExtractorKindNames(true)).description(""));
    return command;
}

void MatchImages(const CMatchRequest& request, std::FILE* output)
{
    const CExtractorKind& kind = FindExtractorKind(request.Kind);
    Progress("loading the images");
    CImagePoints first{LoadImage(request.FirstImagePath), {}};
    CImagePoints second{LoadImage(request.SecondImagePath), {}};
    Progress("finding the feature points");
    first.Points = ExtractDescribedPoints(kind, first.Picture.Ptr());
    second.Points = ExtractDescribedPoints(kind, second.Picture.Ptr());
    Progress("matching");
    const BObj::CArray<CPointMatch> matches = Match(first, second, kind.MatchingDistance);

    double model[9] = {};
    BObj::CArray<CPointMatch> inliers;
    if(matches.Size() >= MinMatchesCount) {
        Progress("verifying");
        Create<Image::IFeatureMatchesVerifier>(u"Image.Analysis.FeatureMatchesVerifier")
            ->Verify(first.Points, second.Points, matches, SizeOf(*first.Picture), SizeOf(*second.Picture),
                     VerificationSettings, model, inliers);
    }
    std::fprintf(output, "%d matches\n%d inliers\n", matches.Size(), inliers.Size());
    if(inliers.Size() < MinInliersCount) {
        std::fprintf(output, "no verified match\n");
        return;
    }
    for(int row = 0; row < 3; ++row) {
        std::fprintf(output, "%.6g %.6g %.6g\n", model[3 * row], model[3 * row + 1], model[3 * row + 2]);
    }
}

} // namespace Host
