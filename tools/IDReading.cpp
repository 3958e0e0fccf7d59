/*
 * Reads one identity document with a trained model and prints its fields, and holds the rule by
 * which a model name becomes a file name, which the making and training commands use too. A
 * reading first checks the names it was given, then puts the extra models folder in front, loads
 * the image and hands both model name and image to the module's reader. File errors from the
 * reader are reworded with the list of model files it may have been looking for. The text lines
 * are printed before the result image is saved.
 */
#include "IDReading.h"
#include "HostObjects.h"
#include "iddocs/IDReaderInterfaces.h"
#include "textdetect/SegLinks.h"
#include "image/ImageServices.h"
#include <CLI/CLI.hpp>
#include <stdexcept>
#include <vector>

namespace Host {

const char* const IDReadingUsage = "read-id IMAGE --model NAME [--models DIR] [--result FILE]";
const char* const IDReadingHelp =
    "Reads the identity document on the image (PNG, JPEG, BMP or TIFF) with a trained document model:\n"
    "the reader locates the document's pages, finds their text lines and tells which field each\n"
    "belongs to. Prints the lines\n"
    "  document NAME     the model's document name\n"
    "  status S          0, or 1 when the lines of a field ran in no consistent direction\n"
    "  field NAME x,y x,y x,y x,y   per line of a found field: its corners in the image's pixels\n"
    "                             (top-left, top-right, bottom-right, bottom-left)\n"
    "  --model NAME   the document model \"IDReader/NAME.pat\"\n"
    "  --models DIR   a shared-files root searched first: the model files are looked up in\n"
    "                 DIR/Image.Patterns before the other folders\n"
    "  --result FILE  writes the result image (the located pages one under the other) as PNG\n"
    "The document model and the SegLinks networks its generators name are looked up in the\n"
    "shared-files folders \"Image.Patterns\": under each root of IA_SHARED_FILES_PATH, then beside the module.\n"
    "Errors (one line, status 1): an image that cannot be read, a missing document model or network,\n"
    "a --result file that does not end in .png or cannot be written.";

namespace {

// One output line per field line, so a field name comes up again for each further line the reader
// returns under it.
void printField(std::FILE* output, const Image::IFieldInformation& field)
{
    std::fprintf(output, "field %s", BObj::Utf16ToUtf8(field.GetName().Str()).c_str());
    // Corners keep the reader's order and are rounded to a tenth of a pixel: 12.34 and 50 print as
    // " 12.3,50.0".
    for(int i = 0; i < 4; ++i) {
        const CFPoint corner = field.GetCorner(i);
        std::fprintf(output, " %.1f,%.1f", corner.x, corner.y);
    }
    std::fprintf(output, "\n");
}

} // namespace

// Gives the path relative to a folder "Image.Patterns": "visa" becomes "IDReader/visa.pat".
std::string DocumentModelFile(const std::string& modelName)
{
    if(modelName.empty()) {
        throw std::runtime_error("the document model needs a name");
    }
    // Both kinds of slash are refused on every platform, so that a name cannot lead out of the
    // folder "IDReader".
    if(modelName.find_first_of("/\\") != std::string::npos) {
        throw std::runtime_error("the document model name '" + modelName + "' is not a plain file name");
    }
    return "IDReader/" + modelName + ".pat";
}

// The model's own file must stay first: the training takes front() as the file to load and write
// back. The names of the networks follow, each with the common suffix.
std::vector<std::string> DocumentModelFiles(const std::string& modelName)
{
    std::vector<std::string> files = {DocumentModelFile(modelName)};
    for(const char16_t* network : Image::SegLinksModelNames) {
        files.push_back(BObj::Utf16ToUtf8(network) + BObj::Utf16ToUtf8(Image::SegLinksModelFileSuffix));
    }
    return files;
}

CLI::App* AddIDReadingCommand(CLI::App& program, CIDReadingRequest& request)
{
    CLI::App* command = program.add_subcommand("read-id", "reads the fields of an identity document with a model");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--model", request.ModelName)->type_name("NAME")->required();
    command->add_option("--models", request.ModelsRoot)->type_name("DIR");
    command->add_option("--result", request.ResultPath, "the PNG file of the result image")->type_name("FILE");
    return command;
}

void ReadIdentityDocument(const CIDReadingRequest& request, std::FILE* output)
{
    // Built before any loading because it also checks the name: "--model" is required on the
    // command line, but its value can still be empty or hold a slash.
    const std::vector<std::string> modelFiles = DocumentModelFiles(request.ModelName);
    // Checked up front, so that a wrong ending is reported before the time for loading and reading
    // is spent.
    if(!request.ResultPath.empty() && !IsPngPath(request.ResultPath)) {
        throw std::runtime_error("the result image is written as PNG: '" + request.ResultPath +
                                 "' does not end in .png");
    }
    // Has to come before LoadModel, which looks the model up by name in the search folders.
    if(!request.ModelsRoot.empty()) {
        SearchModelsFirstIn(request.ModelsRoot);
    }
    Progress("loading the image");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const auto reader = Create<Image::IIDReader>(u"Image.Analysis.IDReader");
    BObj::CPtr<Image::IIDReaderResult> result;
    // Both calls are inside because the model and the networks may be opened in either of them.
    // Exceptions of other types pass through unchanged.
    try {
        Progress("loading the document model");
        reader->LoadModel(BObj::CUnicodeString(BObj::Utf8ToUtf16(request.ModelName)));
        Progress("reading the document");
        result = reader->Read(image.Ptr());
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, modelFiles);
    }
    // A null result is an answer and not a file error: the reader ran but located no pages.
    if(result == nullptr) {
        throw std::runtime_error("the pages of the document were not found on '" + request.ImagePath + "'");
    }
    std::fprintf(output, "document %s\nstatus %d\n", BObj::Utf16ToUtf8(result->GetDocumentName().Str()).c_str(),
                 result->GetStatus());
    for(int i = 0; i < result->GetFieldCount(); ++i) {
        printField(output, *result->GetField(i));
    }
    if(!request.ResultPath.empty()) {
        SaveImageFile(*result->GetResultImage(), request.ResultPath);
    }
}

} // namespace Host
