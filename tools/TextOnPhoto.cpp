/*
 * Searches one photo for words, prints a line for each and, when asked, saves the straightened
 * crops. Whether a crops folder was given decides three things: the folder check before loading,
 * whether the finder is asked for geometry only, and the writing at the end. Between loading and
 * searching, the zoom-out factor is raised as far as the memory budget demands. Printing is
 * finished before the first crop is written, so a crop that fails leaves the full word list on the
 * output.
 */
#include "TextOnPhoto.h"
#include "HostObjects.h"
#include "text/FindTextOnPhoto.h"
#include "brioobj/MemoryBudget.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Host {

const char* const TextOnPhotoUsage = "find-text IMAGE [--crops DIR]";
const char* const TextOnPhotoHelp =
    "Finds the words on the photo of a scene (PNG, JPEG, BMP or TIFF) and prints one word a line:\n"
    "the four corners of its quadrilateral in the photo's pixels as x,y, in order around it,\n"
    "\"height\" and its letter height in pixels, and \"inverted\" for light letters on a dark\n"
    "ground; then \"text size\" and the photo's text size: small, normal, large or unknown.\n"
    "A photo without contrast gives no word. A photo whose search would take more than the memory\n"
    "budget (--memory-budget) is searched reduced by the least whole factor that fits; its text size\n"
    "is then that of the reduced photo.\n"
    "--crops DIR writes each word straightened, cut from the photo, into the existing folder DIR as\n"
    "word-N.png, N counting the printed words from 1 (a file of that name is replaced).\n"
    "The letter classifier \"TextOnScenesConnectedComponents.icp\" is looked up in the shared-files\n"
    "folders \"Image.Patterns\": under each root of IA_SHARED_FILES_PATH, then beside the module.\n"
    "Errors (one line, status 1): an image that cannot be read, a missing letter classifier, a\n"
    "--crops folder that does not exist, a crop that cannot be written.";

namespace {

const std::vector<std::string> ModelFiles = {"TextOnScenesConnectedComponents.icp"};

// The names of the text size classes, by value.
const char* const TextSizeNames[] = {"small", "normal", "unknown", "large"};
// An index into TextSizeNames, where "unknown" stands third; reordering the names means changing
// this too.
constexpr int UnknownTextSize = 2;

// Writes the corners in the order the finder gave them, separated by single spaces, as in
// "10.0,20.0 90.0,22.0 89.0,48.0 9.0,46.0 height 21.5 inverted".
void PrintArea(std::FILE* output, const Image::CTextAreaOnPhoto& area)
{
    for(int i = 0; i < 4; ++i) {
        std::fprintf(output, "%s%.1f,%.1f", i == 0 ? "" : " ", area.Corners[i].x, area.Corners[i].y);
    }
    std::fprintf(output, " height %.1f%s\n", area.LetterHeight, area.IsInverted ? " inverted" : "");
}

// The least zoom-out factor from the parameters' own up for which the program,
// the photo and the search on it fit in the memory budget; when none does,
// ERR_MEMORY_BUDGET with the need at the parameters' factor.
int ZoomOutWithinBudget(const Image::IImage& photo, int zoom)
{
    const BObj::CSize size = SizeOf(photo);
    // The photo's own bytes per pixel and the program's fixed bytes are added to those of the
    // search. The estimate takes the full photo size for every factor; the reduction enters only
    // through TextOnPhotoMemoryCost.
    const auto need = [&](int factor) {
        const BObj::CMemoryCost search = Image::TextOnPhotoMemoryCost(factor);
        return BObj::CMemoryCost{search.BytesPerPixel + PixelBytes(photo), search.FixedBytes + ProgramBytes}
            .Estimate(size.cx, size.cy);
    };
    // Factors are tried upwards, so the first that fits reduces the photo least. The shorter side
    // is the limit: a 640 x 480 photo is tried up to factor 480, where that side is down to one
    // pixel.
    const int largest = std::min(size.cx, size.cy);
    for(int factor = zoom; factor <= largest; ++factor) {
        if(need(factor) <= BObj::GetMemoryBudget()) {
            return factor;
        }
    }
    // Reached when no factor fits, and also when the starting factor is already larger than the
    // shorter side, so that the loop never ran. In that second case the check alone decides, and
    // the starting factor is returned if it passes.
    BObj::CheckMemoryBudget(BObj::Utf8ToUtf16("Finding text on " + std::to_string(size.cx) + " x " +
                                              std::to_string(size.cy) + " pixels"),
                            need(zoom));
    return zoom;
}

} // namespace

CLI::App* AddTextOnPhotoCommand(CLI::App& program, CTextOnPhotoRequest& request)
{
    CLI::App* command = program.add_subcommand("find-text", "finds the words on a photo of a scene, one a line");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--crops", request.CropsFolder, "writes each word's straightened crop as word-N.png")
        ->type_name("DIR");
    return command;
}

void FindTextOnPhoto(const CTextOnPhotoRequest& request, std::FILE* output)
{
    const bool crops = !request.CropsFolder.empty();
    if(crops) {
        CheckOutputFolder(request.CropsFolder, "the crops folder");
    }
    Progress("loading the image");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const auto finder = Create<Image::IFindTextOnPhoto>(Image::FindTextOnPhotoClassName);
    const auto params = Create<Image::ITextOnNaturalScenesFinderParams>(Image::TextOnNaturalScenesFinderParamsClassName);
    // The crop loop at the end needs StraightenedImage in every area, so geometry alone is enough
    // only when no crops were asked for.
    params->SetGeometryOnly(!crops);
    params->SetZoomOutFactor(ZoomOutWithinBudget(*image, params->GetZoomOutFactor()));
    BObj::CArray<Image::CTextAreaOnPhoto> areas;
    // Starting from the unknown class means that a search which sets no size still prints "text
    // size unknown".
    int textSize = UnknownTextSize;
    try {
        Progress("finding the words");
        finder->Find(image.Ptr(), params.Ptr(), areas, &textSize);
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, ModelFiles);
    }
    for(const Image::CTextAreaOnPhoto& area : areas) {
        PrintArea(output, area);
    }
    // Guards the table lookup: 0 to 3 have a name, and a value such as -1 or 7 is printed as
    // "unknown".
    const bool known = textSize >= 0 && textSize < static_cast<int>(std::size(TextSizeNames));
    std::fprintf(output, "text size %s\n", known ? TextSizeNames[textSize] : TextSizeNames[UnknownTextSize]);
    if(!crops) {
        return;
    }
    Progress("writing the crops");
    // Walks the same array in the same order as the printing above, with nothing left out, so
    // word-3.png belongs to the third printed line.
    for(int i = 0; i < areas.Size(); ++i) {
        // Stops at the first word without a crop; the files of the words before it stay in the
        // folder.
        if(areas[i].StraightenedImage == nullptr) {
            throw std::runtime_error("the module gave no straightened crop of word " + std::to_string(i + 1));
        }
        SaveImageFile(*areas[i].StraightenedImage,
            std::filesystem::path(request.CropsFolder) / ("word-" + std::to_string(i + 1) + ".png"));
    }
}

} // namespace Host
