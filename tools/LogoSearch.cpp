#include "LogoSearch.h"
#include "HostObjects.h"
#include "logos/LogoFinder.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <stdexcept>

namespace Host {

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
