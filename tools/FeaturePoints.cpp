/*
 * Registers the command line of "features" and carries out its run. The parser writes the options
 * straight into the caller's request, so that request must outlive parsing; the run then takes it
 * through kind lookup, image loading, the memory check and detection to the printed text.
 */
#include "FeaturePoints.h"
#include "FeatureExtraction.h"
#include "HostObjects.h"
#include <CLI/CLI.hpp>
#include <limits>

namespace Host {

const char* const FeaturesUsage = "features IMAGE [--kind NAME] [--max N]";
const char* const FeaturesHelp =
    "Finds the feature points of the image (PNG, JPEG, BMP or TIFF) and prints their number, then\n"
    "the first points one a line: x, y, size, angle in radians (-1 when the point has none) and response.\n"
    "An image whose points would take more than the memory budget (--memory-budget) is refused.\n"
    "  --kind NAME   the extractor: fast (the default), akaze, kaze, orb, sift or brisk, each with\n"
    "                its default parameters\n"
    "  --max N       the number of points printed (10 by default, 0 for the count only)\n"
    "Errors (one line, status 1): an image that cannot be read.";

CLI::App* AddFeaturesCommand(CLI::App& program, CFeaturesRequest& request)
{
    CLI::App* command = program.add_subcommand(
        "features", "finds the feature points of an image and prints their count and the first ones");
    // The options' help is the command's help text; the checks' own
    // descriptions stay out of the type names their errors show.
    command->add_option("IMAGE", request.ImagePath)->required();
    // The accepted names come from the same table that FindExtractorKind searches, so a name that
    // passes here is found in the run.
    command->add_option("--kind", request.Kind)
        ->type_name("NAME")
        ->check(CLI::IsMember(ExtractorKindNames(false)).description(""));
    command->add_option("--max", request.PrintedCount)
        ->type_name("N")
        ->check(CLI::Range(0, std::numeric_limits<int>::max()).description(""));
    return command;
}

void PrintFeaturePoints(const CFeaturesRequest& request, std::FILE* output)
{
    const CExtractorKind& kind = FindExtractorKind(request.Kind);
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    // Needs the loaded image, since the estimate depends on its size and pixel bytes, and must
    // precede detection, which does not check the budget itself.
    CheckExtractionMemory(kind, *image);
    const BObj::CArray<CFeaturePoint> points = DetectFeaturePoints(kind, image.Ptr());

    std::fprintf(output, "%d points\n", points.Size());
    // The count above covers all points; only these lines are limited. With 3 points, a limit of
    // 10 prints 3 lines and 0 prints none.
    for(int i = 0; i < points.Size() && i < request.PrintedCount; ++i) {
        const CFeaturePoint& p = points[i];
        std::fprintf(output, "%.2f %.2f %.2f %.4f %.4f\n", p.Position.x, p.Position.y, p.Size, p.Angle, p.Response);
    }
}

} // namespace Host
