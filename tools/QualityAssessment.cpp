/*
 * Judges a whole page image and prints a verdict, a quality figure and a block count, with an
 * optional picture of the block scores. AssessQuality checks the map path, loads the image, runs
 * the assessment over the full page and keeps the result for both outputs. The map is painted into
 * a plain byte buffer first and then copied line by line into an image. It is saved before
 * anything is printed, so a failed save leaves no verdict in the output.
 */
#include "QualityAssessment.h"
#include "HostObjects.h"
#include "pagequality/ImageQualityAssessment.h"
#include "image/ImageServices.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Host {

const char* const QualityUsage = "quality IMAGE [--map FILE]";
const char* const QualityHelp =
    "Judges whether the page image (PNG, JPEG, BMP or TIFF) is good enough for recognition and\n"
    "prints its verdict (Good, GoodWithPossibleErrors, ManyErrors or TotalyBad), its quality\n"
    "(0 to 1) and the number of blocks measured. With --map FILE it also saves the block map as\n"
    "a PNG file of the page's size: every text block a square, the lighter the better its score\n"
    "(white 100, black 0); the rest of the page white.\n"
    "The trained estimators \"DIQClassifier.imodel\" and \"DIQBlockClassifier.imodel\" are looked\n"
    "up in the shared-files folders \"Image.Patterns\": under each root of IA_SHARED_FILES_PATH,\n"
    "then beside the module.\n"
    "Errors (one line, status 1): an image that cannot be read, a missing estimator file, a --map\n"
    "file that does not end in .png or cannot be written.";

namespace {

const std::vector<std::string> ModelFiles = {"DIQClassifier.imodel", "DIQBlockClassifier.imodel"};
// Indexed by the verdict's number, so the order must match the values the assessment returns.
const char* const VerdictNames[] = {"Good", "GoodWithPossibleErrors", "ManyErrors", "TotalyBad"};

std::string verdictName(int verdict)
{
    // A number outside the table is printed as digits, so 7 gives "7" and -1 gives "-1".
    return verdict >= 0 && verdict < static_cast<int>(std::size(VerdictNames)) ? VerdictNames[verdict]
                                                                              : std::to_string(verdict);
}

// The page-sized gray picture of the block scores (the image layer's gray
// holds darkness: 255 is black).
void saveBlockMap(const Image::CQualityAssessmentResult& result, const BObj::CSize& pageSize, const std::string& path)
{
    const auto services = Create<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> map;
    services->CreateGrayImageWithResolution(map, pageSize.cx, pageSize.cy, 0, 0, 0, Image::ICF_Writable);
    const auto writer = BObj::CheckedCast<Image::IGrayImageWriter>(map->GetWriter());
    // Zero is white here, so whatever no text block covers stays white. The cast comes before the
    // multiplication so that the product is computed in std::size_t and not in int.
    std::vector<BObj::BYTE> darkness(static_cast<std::size_t>(pageSize.cx) * pageSize.cy, 0);
    for(const Image::CQualityBlockResult& block : result.Blocks) {
        // Blocks without the text flag are not painted, though they still count in the printed
        // number of blocks.
        if((block.Flags & Image::QBF_Text) == 0) {
            continue;
        }
        // Turns a score into darkness: 100 gives 0, 0 gives 255, and 75 gives 25 * 255 / 100 = 63.
        // Clamping keeps the value within a byte, and multiplying first avoids an integer division
        // that would give 0 for nearly every score.
        const BObj::BYTE value = static_cast<BObj::BYTE>((100 - std::clamp(block.Score, 0, 100)) * 255 / 100);
        // Blocks may reach over the page's edge and are cut there: on a page 100 wide, a block of
        // 20 at x = 90 stops at 100. The loops below cut negative starts to 0 likewise.
        const int right = std::min(block.Position.x + result.BlockSize, pageSize.cx);
        const int bottom = std::min(block.Position.y + result.BlockSize, pageSize.cy);
        for(int y = std::max(block.Position.y, 0); y < bottom; ++y) {
            for(int x = std::max(block.Position.x, 0); x < right; ++x) {
                darkness[static_cast<std::size_t>(y) * pageSize.cx + x] = value;
            }
        }
    }
    // The buffer holds the rows one after another without padding, so row y starts at y *
    // pageSize.cx. Each line taken from the writer is released before the next is asked for.
    for(int y = 0; y < pageSize.cy; ++y) {
        std::copy_n(darkness.begin() + static_cast<std::ptrdiff_t>(y) * pageSize.cx, pageSize.cx, writer->GetLine(y));
        writer->ReleaseLine(y);
    }
    SaveImageFile(*map, path);
}

} // namespace

CLI::App* AddQualityCommand(CLI::App& program, CQualityRequest& request)
{
    CLI::App* command = program.add_subcommand("quality", "judges whether a page image is good enough for recognition");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--map", request.MapPath, "the PNG file of the block map");
    return command;
}

void AssessQuality(const CQualityRequest& request, std::FILE* output)
{
    // Checked first, so a wrong file name fails before the image is loaded and assessed.
    if(!request.MapPath.empty() && !IsPngPath(request.MapPath)) {
        throw std::runtime_error("the block map is written as PNG: '" + request.MapPath + "' does not end in .png");
    }
    Progress("loading the image");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const auto assessment = Create<Image::IImageQualityAssesment>(Image::ImageQualityAssessmentClassName);
    const BObj::CSize size = SizeOf(*image);
    Image::CQualityAssessmentParams params;
    // The corners run clockwise from the top-left. The right and bottom ones use the full size,
    // one past the last pixel, so the quadrangle covers the whole page.
    params.Quadrangle[0] = BObj::CPoint(0, 0);
    params.Quadrangle[1] = BObj::CPoint(size.cx, 0);
    params.Quadrangle[2] = BObj::CPoint(size.cx, size.cy);
    params.Quadrangle[3] = BObj::CPoint(0, size.cy);
    Image::CQualityAssessmentResult result;
    // Covers the assessment alone: a failure to load the image is not put down to an estimator
    // file.
    try {
        Progress("assessing the page");
        assessment->Assess(image.Ptr(), params, result);
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, ModelFiles);
    }
    if(!request.MapPath.empty()) {
        Progress("saving the block map");
        saveBlockMap(result, size, request.MapPath);
    }
    std::fprintf(output, "verdict %s\nquality %.4f\nblocks %d\n", verdictName(result.Verdict).c_str(), result.Quality,
                 result.Blocks.Size());
}

} // namespace Host
