/*
 * Adds the "detect-lines" command and runs its request through a SegLinks detector. The model name
 * given on the command line becomes a number in the request, which selects the network and, on a
 * file error, the file name to report. DetectLines first brings the image to one resolution,
 * searches that image, then scales the corners found back to the original's pixels and prints
 * them. Both sizes are thus needed until the last line is printed.
 */
#include "LineDetection.h"
#include "HostObjects.h"
#include "textdetect/SegLinks.h"
#include "image/Algorithm.h"
#include "brioobj/Factory.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace Host {

const char* const LineDetectionUsage = "detect-lines IMAGE [--model NAME]";
const char* const LineDetectionHelp =
    "Finds the text lines of the image (PNG, JPEG, BMP or TIFF) with a SegLinks network and prints one\n"
    "line a row: the four corners of its quadrangle in the image's pixels as x,y (the line's top-left,\n"
    "top-right, bottom-right and bottom-left corners) and the probability of each text class of the\n"
    "network, if it has classes. An image of two resolutions (a fax page) is searched with its finer\n"
    "direction shrunk to the coarser resolution; the corners are in the image's own pixels.\n"
    "  --model NAME   the network: SegLinksFastMnv2 (the default), SegLinksBasicMnv2,\n"
    "                 SegLinksAccurateMnv2, SegLinksVgg, SegLinksQmxMnv2, SegLinksPassportRuMnv2,\n"
    "                 SegLinksPassportRuClassificationMnv2, SegLinksIDsMnv2, SegLinksIDsMnv2Small,\n"
    "                 SegLinksDA or SegLinksDAHW\n"
    "The network NAME.cnnmodel is looked up in the shared-files folders \"Image.Patterns\": under each\n"
    "root of IA_SHARED_FILES_PATH, then beside the module.\n"
    "Errors (one line, status 1): an image that cannot be read, a missing network file.";

namespace {

// The order matters: the position of a name in this list becomes the request's ModelKind, which
// FindSegLinksModelName later turns back into a name.
std::vector<std::string> ModelNames()
{
    std::vector<std::string> names;
    for(const char16_t* name : Image::SegLinksModelNames) {
        names.push_back(BObj::Utf16ToUtf8(name));
    }
    return names;
}

std::string ModelFile(int kind)
{
    return BObj::Utf16ToUtf8(std::u16string(Image::FindSegLinksModelName(kind)) + Image::SegLinksModelFileSuffix);
}

void PrintLine(std::FILE* output, const Image::CSegLinksTextLine& line)
{
    // Empty before the first corner only, so a row has no leading space: "10.0,20.0 90.0,20.0
    // 90.0,40.0 10.0,40.0", then " 0.9000" for each class.
    const char* separator = "";
    for(const auto& corner : line.Quadrangle) {
        std::fprintf(output, "%s%.1f,%.1f", separator, corner.x, corner.y);
        separator = " ";
    }
    for(const float probability : line.ClassProbabilities) {
        std::fprintf(output, " %.4f", static_cast<double>(probability));
    }
    std::fprintf(output, "\n");
}

// The detector takes images of one resolution only. An image whose
// horizontal and vertical resolutions differ (a fax page, say) is shrunk
// along its finer direction to the coarser resolution, so that its pixels
// become square and no more memory is taken than the image holds; with one
// resolution unknown (0) the known one is taken for both, the size unchanged.
// Itself when its resolutions are equal.
BObj::CPtr<Image::IImage> WithOneResolution(Image::IImage& image)
{
    const BObj::CPtr<Image::IImageInfo> info = image.GetInfo();
    const int xResolution = info->GetHorizontalResolution();
    const int yResolution = info->GetVerticalResolution();
    if(xResolution == yResolution) {
        return BObj::CPtr<Image::IImage>(&image);
    }
    const BObj::CSize size(info->GetWidth(), info->GetHeight());
    BObj::CSize squared = size;
    // With one resolution 0, the maximum is the known one: 0 and 200 give 200 for both directions.
    int resolution = std::max(xResolution, yResolution);
    if(xResolution > 0 && yResolution > 0) {
        resolution = std::min(xResolution, yResolution);
        const auto shrunk = [resolution](int side, int sideResolution) {
            // Rounds to the nearest pixel, in long long so that the product cannot overflow an
            // int. A page 1728 wide at 204 x 98 becomes (1728 * 98 + 102) / 204 = 830 wide; its
            // height stays, as 98 is already the coarser resolution.
            const long long scaled = (static_cast<long long>(side) * resolution + sideResolution / 2) / sideResolution;
            // One pixel at 204 shrunk to 98 would round to 0; at least 1 is kept, so the image has
            // no empty side and ScaleCorners does not divide by zero.
            return static_cast<int>(std::max(1LL, scaled));
        };
        squared = BObj::CSize(shrunk(size.cx, xResolution), shrunk(size.cy, yResolution));
    }
    const auto params = Create<Image::IStretchParams>(u"Image.StretchParams");
    params->SetNewSize(squared, resolution, resolution);
    params->SetMode(0);
    BObj::CPtr<Image::IImage> result;
    Create<Image::IImageTransformer>(u"Image.StretchTransformer")->Transform(result, &image, params.Ptr(), nullptr);
    return result;
}

// The line's corners from the pixels of an image of one size to those of another.
void ScaleCorners(Image::CSegLinksTextLine& line, const BObj::CSize& from, const BObj::CSize& to)
{
    // Each direction has its own factor, since only one was shrunk: from 830 to 1728 wide, x = 415
    // becomes 864, while y is multiplied by 1.
    const double sx = static_cast<double>(to.cx) / from.cx;
    const double sy = static_cast<double>(to.cy) / from.cy;
    for(auto& corner : line.Quadrangle) {
        corner.x *= sx;
        corner.y *= sy;
    }
}

} // namespace

CLI::App* AddLineDetectionCommand(CLI::App& program, CLineDetectionRequest& request)
{
    CLI::App* command = program.add_subcommand("detect-lines",
        "finds the text lines of an image and prints one a line with its class probabilities");
    command->add_option("IMAGE", request.ImagePath)->required();
    const std::vector<std::string> names = ModelNames();
    // Runs during parsing, after this function has returned: the names are therefore copied in,
    // while the request is held by reference and must still exist then. Without --model it is not
    // called and ModelKind keeps its value.
    const auto setModel = [&request, names](const std::string& name) {
        // The IsMember check below admits listed names only, so the search finds one and the
        // position is a valid kind.
        request.ModelKind = static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    // The check's own description stays out of the type name its errors show.
    command->add_option_function<std::string>("--model", setModel)
        ->type_name("NAME")
        ->check(CLI::IsMember(names).description(""));
    return command;
}

void DetectLines(const CLineDetectionRequest& request, std::FILE* output)
{
    Progress("loading the image");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    // Loading the image stays outside, so that its file errors are not blamed on the network file.
    try {
        Progress("loading the network");
        const auto detector = Create<Image::ISegLinks>(Image::SegLinksClassName);
        const auto params = Create<Image::ISegLinksDetectorParams>(Image::SegLinksDetectorParamsClassName);
        params->SetModelKind(request.ModelKind);
        params->SetSkipLineImages(true);
        detector->SetParams(params.Ptr());
        Progress("detecting text lines");
        BObj::CArray<Image::CSegLinksTextLine> lines;
        const BObj::CPtr<Image::IImage> searched = WithOneResolution(*image);
        detector->DetectTextLines(searched.Ptr(), lines);
        const BObj::CSize searchedSize = SizeOf(*searched);
        const BObj::CSize imageSize = SizeOf(*image);
        for(Image::CSegLinksTextLine& line : lines) {
            // The sizes are equal when the image was searched as it is or only one resolution was
            // known; the corners then already fit. Otherwise they are changed in place before
            // printing.
            if(searchedSize != imageSize) {
                ScaleCorners(line, searchedSize, imageSize);
            }
            PrintLine(output, line);
        }
    } catch(const BObj::CFileException& e) {
        // The file name is worked out from the same ModelKind the detector was given.
        RethrowWithModelName(e, {ModelFile(request.ModelKind)});
    }
}

} // namespace Host
