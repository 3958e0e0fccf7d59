/*
 * Learns a logo pattern from sample images and searches an image for stored patterns, as two
 * subcommands. Building hands each loaded sample to a builder, builds, then saves the pattern;
 * searching loads such files, registers them with a finder and prints what it finds. In both runs
 * an integer id, the item's place in the request's list, leads back from a result to its sample
 * path or pattern name. The region text is parsed twice: as a check of the option, and again when
 * the first sample's size is known.
 */
#include "LogoSearch.h"
#include "HostObjects.h"
#include "logos/LogoFinder.h"
#include "logos/LogoPatternBuilder.h"
#include "brioobj/ObjectFile.h"
#include "brioobj/File.h"
#include "brioobj/UnicodeString.h"
#include <filesystem>
#include <CLI/CLI.hpp>
#include <stdexcept>
#include <string>

namespace Host {

const char* const BuildLogoUsage = "build-logo SAMPLE... --name NAME --out FILE [--region X,Y,W,H]";
const char* const BuildLogoHelp =
    "Learns a logo pattern from sample images of one logo (PNG, JPEG, BMP or TIFF): the SIFT points that\n"
    "recur across the samples, and the logo's picture averaged over them. Samples that do not agree with\n"
    "the others are left out. Writes the pattern to FILE for find-logo and prints the number of its\n"
    "points and one line \"rejected SAMPLE\" per sample left out.\n"
    "  --name NAME         the pattern's name, printed by find-logo\n"
    "  --out FILE          the pattern file written\n"
    "  --region X,Y,W,H    the logo's rectangle in the first sample's pixels (left, top, width,\n"
    "                      height); the first sample is then the reference, the other samples are\n"
    "                      matched whole, and find-logo reports this rectangle's corners. Without\n"
    "                      it every sample is taken whole\n"
    "Errors (one line, status 1): a sample that cannot be read, a --region outside the first sample,\n"
    "a pattern file that cannot be written (it is left as it was).";
const char* const LogoSearchUsage = "find-logo IMAGE --pattern FILE... [--min-correlation C]";
const char* const LogoSearchHelp =
    "Searches the image (PNG, JPEG, BMP or TIFF) for the logos of the pattern files and prints one line\n"
    "a detection: the pattern's number (its place among the --pattern options, from 0) and name, the\n"
    "four corners of the found logo in the image's pixels as x,y (the logo picture's top-left,\n"
    "top-right, bottom-right and bottom-left corners), the number of verified point matches and the\n"
    "correlation of the logo picture with the found area.\n"
    "  --pattern FILE         a stored logo pattern (\"Image.Analysis.LogoPattern\"); give one or\n"
    "                         more, all made with the same kind of feature points\n"
    "  --min-correlation C    the least correlation of the logo picture with the found area, 0 to 1\n"
    "                         (default 0.85); 0 turns the test off and prints correlation -1\n"
    "Errors (one line, status 1): an image that cannot be read, a pattern file that cannot be read or\n"
    "holds no logo pattern, patterns of different kinds of feature points.";

namespace {

// The region of the text in the image; it must lie inside the image.
BObj::CPtr<Image::IRegion> logoRegion(const std::string& text, Image::IImage& image, const std::string& path)
{
    CLogoRegion rect;
    // The request carries the region as text, so it is parsed here once more; this also covers a
    // request that was not filled by the command line.
    const std::string fault = ParseLogoRegion(text, rect);
    if(!fault.empty()) {
        throw std::runtime_error(fault);
    }
    const BObj::CPtr<Image::IImageInfo> info = image.GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    // A rectangle may touch the image's edge: in an image 100 pixels wide, X 60 with width 40
    // passes and width 41 does not. X and Y are tested first, so the differences that follow are
    // positive.
    if(rect.X >= width || rect.Y >= height || rect.Width > width - rect.X || rect.Height > height - rect.Y) {
        throw std::runtime_error("the region " + text + " does not lie inside '" + path + "' (" +
                                 std::to_string(width) + " x " + std::to_string(height) + " pixels)");
    }
    const auto region = Create<Image::IRegion>(u"Image.Region");
    // The rectangle is passed by its edges, not its size: the region 10,20,30,40 becomes 10, 20,
    // 40, 60.
    region->SetRect(BObj::CRect(rect.X, rect.Y, rect.X + rect.Width, rect.Y + rect.Height));
    return region;
}

// Reads whatever object the file holds and narrows it with dynamic_cast, so an object of another
// class is reported with the file's path. A null object ends in the same error, since the cast of
// null is null.
BObj::CPtr<Image::ILogoPattern> LoadPattern(const std::string& path)
{
    BObj::CFile file(BObj::CUnicodeString(BObj::Utf8ToUtf16(path)), BObj::CFile::ReadFlags);
    const BObj::CPtr<BObj::IObject> object = BObj::ReadObjectFile(file);
    BObj::CPtr<Image::ILogoPattern> pattern(dynamic_cast<Image::ILogoPattern*>(object.Ptr()));
    if(pattern == nullptr) {
        throw std::runtime_error("'" + path + "' holds no logo pattern");
    }
    return pattern;
}

} // namespace

// Scans the text once from left to right, with `at` as the next unread character. The region is
// assigned after every check has passed, so a failure leaves the caller's rectangle unchanged.
// Each number must start with a digit, which rules out signs and blanks: "10,20,30,40" is read,
// "10, 20,30,40" fails at the blank.
std::string ParseLogoRegion(const std::string& text, CLogoRegion& region)
{
    int values[4] = {};
    size_t at = 0;
    for(int i = 0; i < 4; ++i) {
        if(i > 0) {
            if(at >= text.size() || text[at] != ',') {
                return "give the region as X,Y,W,H";
            }
            ++at;
        }
        const size_t start = at;
        long value = 0;
        // The limit of nine digits keeps the value at 999999999 or less, so the cast to int below
        // loses nothing.
        while(at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9) {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        // Refuses a missing number, as in "1,,3,4", and a number with a tenth digit, even when its
        // leading digits are zeros.
        if(at == start || (at < text.size() && text[at] >= '0' && text[at] <= '9')) {
            return "give the region as X,Y,W,H";
        }
        values[i] = static_cast<int>(value);
    }
    // Anything after the fourth number is refused, such as the ",5" of "1,2,3,4,5".
    if(at != text.size()) {
        return "give the region as X,Y,W,H";
    }
    // The digit scan lets zeros through. They are fine for X and Y, but "5,5,0,10" would be a
    // rectangle without area.
    if(values[2] < 1 || values[3] < 1) {
        return "the region's width and height must be at least 1";
    }
    region = {values[0], values[1], values[2], values[3]};
    return "";
}

CLI::App* AddBuildLogoCommand(CLI::App& program, CBuildLogoRequest& request)
{
    CLI::App* command = program.add_subcommand("build-logo", "learns a logo pattern from samples of the logo");
    command->add_option("SAMPLE", request.SamplePaths)->required();
    command->add_option("--name", request.Name)->type_name("NAME")->required();
    command->add_option("--out", request.OutputPath)->type_name("FILE")->required();
    // A CLI11 validator returns an empty string for success and a message for failure, the same
    // convention as ParseLogoRegion, so a malformed region is refused during parsing. Whether it
    // fits the sample is checked later, in logoRegion.
    command->add_option("--region", request.Region)
        ->type_name("X,Y,W,H")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Serves the check alone and is then dropped; the request keeps the text.
                CLogoRegion region;
                return ParseLogoRegion(text, region);
            },
            ""));
    return command;
}

// The order of calls matters: all samples are added, then Build runs, and then the pattern and the
// rejected ids are fetched. The file is saved before anything is printed, so a failed save leaves
// no point count in the output.
void BuildLogoPattern(const CBuildLogoRequest& request, std::FILE* output)
{
    // The required option may still be given an empty text; this is refused before any sample is
    // loaded.
    if(request.Name.empty()) {
        throw std::runtime_error("the pattern's name is empty");
    }
    const auto builder = Create<Image::ILogoPatternBuilder>(u"Image.Analysis.LogoPatternBuilder");
    CCountProgress progress("sample", request.SamplePaths.size());
    for(size_t i = 0; i < request.SamplePaths.size(); ++i) {
        progress.Step(i, std::filesystem::path(request.SamplePaths[i]).filename().string());
        const BObj::CPtr<Image::IImage> image = LoadImage(request.SamplePaths[i]);
        // Unequal resolutions are a caller's fault the builder treats as an
        // internal error: told here as one line instead.
        const BObj::CPtr<Image::IImageInfo> info = image->GetInfo();
        if(info->GetHorizontalResolution() != info->GetVerticalResolution()) {
            throw std::runtime_error("the sample '" + request.SamplePaths[i] +
                                     "' has unequal horizontal and vertical resolutions (" +
                                     std::to_string(info->GetHorizontalResolution()) + " and " +
                                     std::to_string(info->GetVerticalResolution()) + " dpi); the logo builder needs "
                                     "them equal");
        }
        BObj::CPtr<Image::IRegion> region;
        // For later samples, and when no region was given, the pointer stays null and the sample
        // is taken whole.
        if(i == 0 && !request.Region.empty()) {
            region = logoRegion(request.Region, *image, request.SamplePaths[i]);
        }
        // The id is the sample's index in SamplePaths; the loop over the rejected ids below relies
        // on it to find the path.
        builder->AddSample(image.Ptr(), static_cast<int>(i), region.Ptr());
    }
    Progress("building the pattern");
    const Image::CLogoPatternBuildParams params;
    // The sample that shows where the logo lies is the reference: the
    // pattern's points and picture come from its region.
    const int reference = request.Region.empty() ? -1 : 0;
    // A failed build throws before SaveObjectFile is reached, so the output path is not touched.
    if(!builder->Build(params, BObj::CUnicodeString(BObj::Utf8ToUtf16(request.Name)), reference)) {
        throw std::runtime_error("no point recurs across the samples; no pattern written");
    }
    const BObj::CPtr<Image::ILogoPattern> pattern = builder->GetPattern();
    SaveObjectFile(*pattern, request.OutputPath);
    std::fprintf(output, "%d points\n", pattern->GetFeaturePoints().Size());
    BObj::CArray<int> rejected;
    builder->GetRejectedSamples(rejected);
    for(const int id : rejected) {
        std::fprintf(output, "rejected %s\n", request.SamplePaths[static_cast<size_t>(id)].c_str());
    }
}

CLI::App* AddLogoSearchCommand(CLI::App& program, CLogoSearchRequest& request)
{
    CLI::App* command =
        program.add_subcommand("find-logo", "finds the logos of stored patterns in an image and prints their places");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--pattern", request.PatternPaths)->type_name("FILE")->required();
    // Both bounds are accepted, and without the option the request keeps its default. The empty
    // description keeps the range text out of the help.
    command->add_option("--min-correlation", request.MinCorrelation)
        ->type_name("C")
        ->check(CLI::Range(0.0, 1.0).description(""));
    return command;
}

void FindLogos(const CLogoSearchRequest& request, std::FILE* output)
{
    Progress("loading the image");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    Progress("loading the patterns");
    const auto finder = Create<Image::ILogoFinder>(u"Image.Analysis.LogoFinder");
    std::vector<std::string> names;
    for(const std::string& path : request.PatternPaths) {
        const BObj::CPtr<Image::ILogoPattern> pattern = LoadPattern(path);
        // The names are kept here in the order of registration, because the output looks them up
        // by the detection's PatternId.
        names.push_back(BObj::Utf16ToUtf8(pattern->GetName().Str()));
        // The name was added just before, so the size less one is this pattern's index: 0 for the
        // first file, 1 for the second. Registering before adding the name would give -1 for the
        // first.
        finder->AddPattern(static_cast<int>(names.size()) - 1, pattern.Ptr());
    }
    Progress("searching");
    BObj::CArray<Image::CLogoDetection> detections;
    Image::CLogoFinderParams params;
    params.CorrelationThreshold = request.MinCorrelation;
    finder->Find(image.Ptr(), params, detections);
    // Without detections the loop prints nothing and the run still ends normally.
    for(const Image::CLogoDetection& detection : detections) {
        std::fprintf(output, "%d %s", detection.PatternId, names[static_cast<size_t>(detection.PatternId)].c_str());
        for(const CFPoint& corner : detection.Corners) {
            // Corners are rounded to whole pixels: 12.6 and 40.2 print as "13,40".
            std::fprintf(output, " %.0f,%.0f", corner.x, corner.y);
        }
        std::fprintf(output, " matches %d correlation %.3f\n", detection.Matches.Size(), detection.Correlation);
    }
}

} // namespace Host
