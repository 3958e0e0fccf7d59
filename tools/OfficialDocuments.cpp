/*
 * Learns a document's pattern from a template and samples, and finds that document in an image, as
 * two subcommands. For each, one function binds the options to a request's fields and another runs
 * on the filled request, so the request must still exist when the command line is parsed. The
 * pattern file joins the two runs: the build saves the pattern it created, and the search loads it
 * through the same interface.
 */
#include "OfficialDocuments.h"
#include "HostObjects.h"
#include "logos/OfficialDocumentFinder.h"
#include "logos/OfficialDocumentPatternBuilder.h"
#include <CLI/CLI.hpp>

namespace Host {

const char* const BuildDocumentUsage = "build-document TEMPLATE SAMPLE... --out FILE";
const char* const BuildDocumentHelp =
    "Learns the pattern of an official document from its template image and photographs or scans of\n"
    "other copies (PNG, JPEG, BMP or TIFF): the template's feature points that are found again, at\n"
    "consistent places, in the samples. Writes the pattern to FILE and prints the number of points kept.\n"
    "  --out FILE   the pattern file written\n"
    "Errors (one line, status 1): an image that cannot be read, a pattern file that cannot be written\n"
    "(it is left as it was).";
const char* const FindDocumentUsage = "find-document IMAGE --pattern FILE";
const char* const FindDocumentHelp =
    "Looks for the official document of a pattern (made by build-document) in the image and prints the\n"
    "four corners of the document, from the top-left clockwise, as x,y in pixels of the image, or\n"
    "\"not found\".\n"
    "  --pattern FILE   the pattern file\n"
    "Errors (one line, status 1): an image that cannot be read, a pattern file that cannot be read or\n"
    "holds no document pattern.";

CLI::App* AddBuildDocumentCommand(CLI::App& program, CBuildDocumentRequest& request)
{
    CLI::App* command = program.add_subcommand(
        "build-document", "learns an official document's pattern from its template and samples");
    // Positional arguments are filled in the order they are added, so TEMPLATE must come before
    // SAMPLE: with "a.png b.png c.png", a.png is the template and the other two are the samples.
    command->add_option("TEMPLATE", request.TemplatePath)->required();
    command->add_option("SAMPLE", request.SamplePaths)->required();
    command->add_option("--out", request.OutputPath)->type_name("FILE")->required();
    return command;
}

CLI::App* AddFindDocumentCommand(CLI::App& program, CFindDocumentRequest& request)
{
    CLI::App* command =
        program.add_subcommand("find-document", "finds an official document of a pattern in an image");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--pattern", request.PatternPath)->type_name("FILE")->required();
    return command;
}

void BuildDocumentPattern(const CBuildDocumentRequest& request, std::FILE* output)
{
    const BObj::CPtr<Image::IImage> templateImage = LoadImage(request.TemplatePath);
    BObj::CArray<BObj::CPtr<Image::IImage>> samples;
    // Build takes the samples as one array, so all of them are held in memory together with the
    // template.
    for(const std::string& path : request.SamplePaths) {
        samples.Add(LoadImage(path));
    }
    const auto builder =
        Create<Image::IOfficialDocumentPatternBuilder>(Image::OfficialDocumentPatternBuilderClassName);
    Progress("matching the template in the samples");
    // Build must succeed before CreatePattern is called. A false result throws ahead of
    // SaveObjectFile, so no file is written.
    if(!builder->Build(templateImage.Ptr(), samples, {})) {
        throw std::runtime_error("no point of the template was found again in the samples; no pattern written");
    }
    const BObj::CPtr<Image::IOfficialDocumentPattern> pattern = builder->CreatePattern();
    SaveObjectFile(*pattern, request.OutputPath);
    std::fprintf(output, "%d points kept\n", pattern->GetFeatures().Size());
}

void FindDocument(const CFindDocumentRequest& request, std::FILE* output)
{
    const auto pattern =
        LoadObjectFile<Image::IOfficialDocumentPattern>(request.PatternPath, "official-document pattern");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const auto finder = Create<Image::IOfficialDocumentFinder>(Image::OfficialDocumentFinderClassName);
    Progress("looking for the document");
    const BObj::CPtr<Image::ICropHypothesis> found = finder->Find(image.Ptr(), pattern.Ptr(), {});
    // A missing document is a normal result and not an error. The test must stay ahead of the
    // GetCorner calls, which need a hypothesis.
    if(found == nullptr) {
        std::fprintf(output, "not found\n");
        return;
    }
    for(int i = 0; i < 4; ++i) {
        const BObj::CPoint corner = found->GetCorner(i);
        // The separator goes before each corner but the first, giving a line such as "10,20 300,20
        // 300,400 10,400".
        std::fprintf(output, "%s%d,%d", i == 0 ? "" : " ", corner.x, corner.y);
    }
    std::fprintf(output, "\n");
}

} // namespace Host
