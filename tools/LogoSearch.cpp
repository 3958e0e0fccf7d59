#include "LogoSearch.h"
#include "HostObjects.h"
#include "logos/LogoFinder.h"
#include "logos/LogoPatternBuilder.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <stdexcept>

namespace Host {

const char* const BuildLogoUsage = "build-logo SAMPLE... --name NAME --out FILE";
const char* const BuildLogoHelp =
    "Learns a logo pattern from sample images of one logo (PNG, JPEG, BMP or TIFF): the SIFT points that\n"
    "recur across the samples, and the logo's picture averaged over them. Samples that do not agree with\n"
    "the others are left out. Writes the pattern to FILE for find-logo and prints the number of its\n"
    "points and one line \"rejected SAMPLE\" per sample left out.\n"
    "  --name NAME   the pattern's name, printed by find-logo\n"
    "  --out FILE    the pattern file written";
const char* const LogoSearchUsage = "find-logo IMAGE --pattern FILE...";
const char* const LogoSearchHelp =
    "Searches the image (PNG, JPEG, BMP or TIFF) for the logos of the pattern files and prints one line\n"
    "a detection: the pattern's number (its place among the --pattern options, from 0) and name, the\n"
    "four corners of the found logo in the image's pixels as x,y (the logo picture's top-left,\n"
    "top-right, bottom-right and bottom-left corners), the number of verified point matches and the\n"
    "correlation of the logo picture with the found area.\n"
    "  --pattern FILE   a stored logo pattern (\"Image.Analysis.LogoPattern\"); give one or more, all\n"
    "                   made with the same kind of feature points";

namespace {

BObj::CPtr<Image::ILogoPattern> LoadPattern(const std::string& path)
{
    BObj::CFile file(BObj::CUnicodeString(BObj::Utf8ToUtf16(path)), BObj::CFile::ReadFlags);
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
    BObj::CPtr<Image::ILogoPattern> pattern(dynamic_cast<Image::ILogoPattern*>(object.Ptr()));
    if(pattern == nullptr) {
        throw std::runtime_error("'" + path + "' holds no logo pattern");
    }
    return pattern;
}

} // namespace

CLI::App* AddBuildLogoCommand(CLI::App& program, CBuildLogoRequest& request)
{
    CLI::App* command = program.add_subcommand("build-logo", "learns a logo pattern from samples of the logo");
    command->add_option("SAMPLE", request.SamplePaths)->required();
    command->add_option("--name", request.Name)->type_name("NAME")->required();
    command->add_option("--out", request.OutputPath)->type_name("FILE")->required();
    return command;
}

void BuildLogoPattern(const CBuildLogoRequest& request, std::FILE* output)
{
    if(request.Name.empty()) {
        throw std::runtime_error("the pattern's name is empty");
    }
    Progress("loading the samples");
    const auto builder = Create<Image::ILogoPatternBuilder>(u"Image.Analysis.LogoPatternBuilder");
    for(size_t i = 0; i < request.SamplePaths.size(); ++i) {
        const BObj::CPtr<Image::IImage> image = LoadImage(request.SamplePaths[i]);
        builder->AddSample(image.Ptr(), static_cast<int>(i), nullptr);
    }
    Progress("building the pattern");
    const Image::CLogoPatternBuildParams params;
    if(!builder->Build(params, BObj::CUnicodeString(BObj::Utf8ToUtf16(request.Name)), -1)) {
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
        names.push_back(BObj::Utf16ToUtf8(pattern->GetName().Str()));
        finder->AddPattern(static_cast<int>(names.size()) - 1, pattern.Ptr());
    }
    Progress("searching");
    BObj::CArray<Image::CLogoDetection> detections;
    finder->Find(image.Ptr(), Image::CLogoFinderParams(), detections);
    for(const Image::CLogoDetection& detection : detections) {
        std::fprintf(output, "%d %s", detection.PatternId, names[static_cast<size_t>(detection.PatternId)].c_str());
        for(const CFPoint& corner : detection.Corners) {
            std::fprintf(output, " %.0f,%.0f", corner.x, corner.y);
        }
        std::fprintf(output, " matches %d correlation %.3f\n", detection.Matches.Size(), detection.Correlation);
    }
}

} // namespace Host
