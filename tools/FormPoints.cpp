/*
 * Adds the form-points command and runs it: the parsed request gives the image path, the image
 * module loads the file, and an extractor created by class name fills an array with the crossings,
 * which is printed count first. Failures leave as exceptions, and nothing goes to the output
 * before the detection has ended.
 */
#include "FormPoints.h"
#include "HostObjects.h"
#include "forms/FixedFormsFeaturesDetectorParams.h"
#include "forms/FixedFormsFeaturesExtractor.h"
#include <CLI/CLI.hpp>

namespace Host {

const char* const FormPointsUsage = "form-points IMAGE";
const char* const FormPointsHelp =
    "Finds the crossings of the ruling lines of a form in the image (PNG, JPEG, BMP or TIFF) and\n"
    "prints their number, then one crossing a line: x and y in pixels of the image.\n"
    "Errors (one line, status 1): an image that cannot be read.";

CLI::App* AddFormPointsCommand(CLI::App& program, CFormPointsRequest& request)
{
    CLI::App* command = program.add_subcommand(
        "form-points", "finds the crossings of a form's ruling lines and prints them");
    // The option writes into the request by reference, so the request must outlive the parsing of
    // the command line.
    command->add_option("IMAGE", request.ImagePath)->required();
    return command;
}

void PrintFormPoints(const CFormPointsRequest& request, std::FILE* output)
{
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const auto extractor = Create<Image::IFeaturesExtractor>(Image::FixedFormsFeaturesExtractorClassName);
    const auto params =
        Create<Image::IFixedFormsFeaturesDetectorParams>(Image::FixedFormsFeaturesDetectorParamsClassName);
    Progress("finding the ruling lines");
    extractor->SetImage(image.Ptr(), nullptr);
    BObj::CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(params.Ptr(), points);
    std::fprintf(output, "%d crossings\n", points.Size());
    for(const CFeaturePoint& point : points) {
        // Coordinates are rounded to whole pixels: 12.7 prints as 13.
        std::fprintf(output, "%.0f %.0f\n", point.Position.x, point.Position.y);
    }
}

} // namespace Host
