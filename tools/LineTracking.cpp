/*
 * Runs text detection on an image and groups the detected objects into text lines. The option is
 * bound to the request's field, so the request must still exist when the command line is parsed.
 * The detected objects then go to a tracker created by its class name, which fills one array of
 * object indexes per text line, and each array is printed as one line.
 */
#include "LineTracking.h"
#include "textdetect/LineTracker.h"
#include "brioobj/Factory.h"
#include <CLI/CLI.hpp>
#include <stdexcept>

namespace Host {

const char* const LineTrackingUsage = "track-lines IMAGE";
const char* const LineTrackingHelp =
    "Finds text in the image (PNG, JPEG, BMP or TIFF) with the FAST text detector, as detect-text does,\n"
    "joins the text objects into text lines and prints one text line a line: the positions of its\n"
    "objects, from 0 in the order detect-text prints them, separated by spaces.\n"
    "Errors (one line, status 1): an image that cannot be read, a missing network file.";

CLI::App* AddLineTrackingCommand(CLI::App& program, CTextDetectionRequest& request)
{
    CLI::App* command = program.add_subcommand("track-lines", "finds text in an image and prints its text lines");
    command->add_option("IMAGE", request.ImagePath)->required();
    return command;
}

void TrackLines(const CTextDetectionRequest& request, std::FILE* output)
{
    const BObj::CPtr<Image::IDetectedObjects> objects = DetectTextObjects(request);
    // An image without text prints nothing and ends normally, before a tracker is created.
    if(objects->GetSize() == 0) {
        return;
    }
    const auto tracker = BObj::CreateObject<Image::ILineTracker>(Image::LineTrackerClassName);
    if(tracker == nullptr) {
        throw std::runtime_error("the module has no lines tracker");
    }
    BObj::CArray<BObj::CArray<int>> lines;
    tracker->Track(Image::CLinesTrackerParams{}, *objects, lines, {});
    for(const BObj::CArray<int>& line : lines) {
        for(int i = 0; i < line.Size(); ++i) {
            // The space goes before each index but the first, so objects 0, 3 and 4 print as "0 3
            // 4".
            std::fprintf(output, i == 0 ? "%d" : " %d", line[i]);
        }
        std::fprintf(output, "\n");
    }
}

} // namespace Host
