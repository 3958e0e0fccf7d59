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
    "the second, refitted to the matches that agree with it while more of them do. Prints the number of\n"
    "matches, the number of inliers (0 when there are fewer than 8 matches to verify), then the\n"
    "transform's 3 x 3 matrix, one row a line, or \"no verified match\" when fewer than 8 matches agree\n"
    "with one. Float descriptors (sift, kaze) are matched by the ratio test both ways, binary ones\n"
    "(akaze, orb, brisk) as mutual nearest neighbours that pass the ratio test. An image whose points\n"
    "would take more than the memory budget (--memory-budget) is searched on a copy reduced to fit, both\n"
    "sides by one factor, and its points are carried back to its own pixels.\n"
    "  --kind NAME   the extractor: sift (the default), akaze, kaze, orb or brisk, each with its default\n"
    "                parameters (fast finds points without descriptors)\n"
    "Errors (one line, status 1): an image that cannot be read.";

namespace {

// The logo search's verification of a pattern's matches: samples of points at
// least 2.3 pixels apart, inliers 3 pixels apart carried within 10 pixels
// both ways, up to 20000 samples, fewer once a sample of all inliers has been
// drawn with a confidence of 99.9 %; at least 8 matches to verify, 8 inliers
// to accept.
constexpr CAdaptedRansacSettings VerificationSettings{2.3, 3.0, 10.0, 20000, 0.999};
constexpr int MinMatchesCount = 8;
constexpr int MinInliersCount = 8;
// Binary descriptors: the mutual nearest neighbours whose first point passes
// the ratio test, within a third of the descriptor's bits (a fixed Hamming
// limit keeps only the closest of the correct matches of long descriptors).
constexpr double BinaryNearestRatio = 0.8;
constexpr double BinaryLimitShare = 1.0 / 3.0;

struct CImagePoints {
    BObj::CSize Size;
    BObj::CArray<CFeaturePointWithDescriptor> Points;
};

// The points of a reduced copy carried to the pixels of the image it was
// made from: pixel centres onto pixel centres, sizes by the mean factor.
void ScalePointsBack(BObj::CArray<CFeaturePointWithDescriptor>& points, const BObj::CSize& from,
                     const BObj::CSize& to)
{
    const double fx = static_cast<double>(to.cx) / from.cx;
    const double fy = static_cast<double>(to.cy) / from.cy;
    for(CFeaturePointWithDescriptor& described : points) {
        CFeaturePoint& point = described.Point;
        point.Position.x = static_cast<float>((point.Position.x + 0.5) * fx - 0.5);
        point.Position.y = static_cast<float>((point.Position.y + 0.5) * fy - 0.5);
        if(point.Size > 0) {
            point.Size *= (fx + fy) / 2;
        }
    }
}

// The image's described points, found on a copy reduced to fit the memory
// budget when the image as it is does not fit; the image is released before
// the extraction.
CImagePoints ExtractPoints(const CExtractorKind& kind, const std::string& path)
{
    BObj::CPtr<Image::IImage> image = LoadImage(path);
    CImagePoints result{SizeOf(*image), {}};
    BObj::CPtr<Image::IImage> working = FitExtractionMemory(kind, *image);
    image = nullptr;
    const BObj::CSize workingSize = SizeOf(*working);
    result.Points = ExtractDescribedPoints(kind, working.Ptr());
    working = nullptr;
    if(workingSize != result.Size) {
        ScalePointsBack(result.Points, workingSize, result.Size);
    }
    return result;
}

BObj::CArray<CPointMatch> Match(const CImagePoints& first, const CImagePoints& second, double maxDistance)
{
    BObj::CArray<CPointMatch> matches;
    // No points in an image: nothing to match, no error.
    if(first.Points.IsEmpty() || second.Points.IsEmpty()) {
        return matches;
    }
    const auto matcher = Create<Image::IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher");
    const Image::IPointDescriptor* descriptor = first.Points[0].Descriptor.Ptr();
    if(descriptor != nullptr && descriptor->IsBinary()) {
        matcher->MatchNearest(first.Points, second.Points, BinaryNearestRatio,
                              BinaryLimitShare * descriptor->GetBitsCount(), matches);
    } else {
        matcher->Match(first.Points, second.Points, Image::IFeaturePointsMatcher::SK_SearchTrees, maxDistance,
                       matches);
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
    Progress("finding the feature points");
    const CImagePoints first = ExtractPoints(kind, request.FirstImagePath);
    const CImagePoints second = ExtractPoints(kind, request.SecondImagePath);
    Progress("matching");
    const BObj::CArray<CPointMatch> matches = Match(first, second, kind.MatchingDistance);

    double model[9] = {};
    BObj::CArray<CPointMatch> inliers;
    if(matches.Size() >= MinMatchesCount) {
        Progress("verifying");
        const auto verifier = Create<Image::IFeatureMatchesVerifier>(u"Image.Analysis.FeatureMatchesVerifier");
        verifier->Verify(first.Points, second.Points, matches, first.Size, second.Size,
                         VerificationSettings, model, inliers);
        if(inliers.Size() >= MinInliersCount) {
            Progress("refining");
            verifier->Refine(first.Points, second.Points, matches, first.Size, second.Size,
                             VerificationSettings, model, inliers);
        }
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
