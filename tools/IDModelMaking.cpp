/*
 * Turns a YAML description into an untrained document model file and prints where it went. The
 * target path is settled first: the name is checked, the root folder must exist and nothing may
 * stand at the path yet. Then the description is parsed and checked as a whole, with isGenerator
 * answering for the generator names, and its generators, pages and fields are replayed on the
 * module's builder in the order they were written. Folders and the file are made after the build
 * has succeeded, so a malformed description leaves neither behind.
 */
#include "IDModelMaking.h"
#include "HostObjects.h"
#include "IDModelDescription.h"
#include "IDReading.h"
#include "iddocs/FieldHypothesis.h"
#include "iddocs/IDDocumentBuilder.h"
#include "formats/Yaml.h"
#include "brioobj/SharedFiles.h"
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace Host {

namespace fs = std::filesystem;
namespace IDReader = Image::IDReader;
using BrioFormats::IYamlBaseNode;

// Usage and help are plain text, not derived from the options that AddIDModelMakingCommand
// declares, so a changed option has to be changed in both places.
const char* const IDModelMakingUsage = "make-id-model DESCRIPTION --model NAME [--models DIR]";
const char* const IDModelMakingHelp =
    "Makes the untrained document model \"IDReader/NAME.pat\" of an identity document from the YAML\n"
    "file DESCRIPTION, for train-id --model NAME to train and read-id --model NAME to read with:\n"
    "  document: NAME          the document's name (read-id prints it)\n"
    "  kind: card              card: one page located as a card; passport: two pages of a\n"
    "                          passport spread\n"
    "  generators:             the registered classes that find the fields' text lines, in\n"
    "                          running order (at least one), as\n"
    "    - Image.Analysis.IDReader.FindTextGenerator\n"
    "  pages:                  one page for a card, two for a passport, in page order\n"
    "    - name: front\n"
    "      fields:             the page's fields, each with a name unique on its page\n"
    "        - name: surname\n"
    "          kind: line      line: read from one text-line hypothesis (the default); words:\n"
    "                          from several hypotheses grouped into text lines; lines: the same,\n"
    "                          over several lines\n"
    "A page has no size of its own: field places are learnt by train-id as shares of the page.\n"
    "Prints the lines model PATH, pages N and fields N.\n"
    "  --model NAME   the model's file name \"IDReader/NAME.pat\"\n"
    "  --models DIR   the shared-files root written into (DIR/Image.Patterns/IDReader/NAME.pat);\n"
    "                 without it, the first root of IA_SHARED_FILES_PATH\n"
    "Errors (one line, status 1): a description that cannot be read or is malformed (named with its\n"
    "line), an unknown generator, a model file that exists already (it may hold a trained model:\n"
    "remove it first), a models folder that is missing.";

namespace {

// Returns the root node of the file's single YAML document. The parser is local and ends here, so
// the caller holds the tree through the returned pointer alone.
BObj::CPtr<IYamlBaseNode> parseDescription(const std::string& path)
{
    // The error_code overload does not throw: a path that cannot be examined counts as no folder
    // and goes on to the parser, which then reports it.
    std::error_code error;
    if(fs::is_directory(path, error)) {
        throw std::runtime_error("the model description '" + path + "' is a folder, not a YAML file");
    }
    BrioFormats::CYamlParser parser;
    parser.ParseFile(PathText(path), 0);
    // An empty file and a file with several documents both end here, since RootNode(0) would find
    // nothing in the first and ignore the rest of the second.
    if(parser.DocumentsCount() != 1) {
        throw std::runtime_error("the model description '" + path + "' holds " +
                                 std::to_string(parser.DocumentsCount()) + " YAML documents, not one");
    }
    return parser.RootNode(0);
}

// Finds out by creating an object of the named class and asking for its interface, so a registered
// class of another sort is refused as well as an unknown name.
bool isGenerator(const std::string& name)
{
    BObj::CPtr<BObj::IObject> object;
    try {
        object = BObj::DoCreateObject(BObj::CUnicodeString(BObj::Utf8ToUtf16(name)));
    } catch(const BObj::CException&) {
        // A name that cannot be created becomes a null pointer, and dynamic_cast of null gives
        // null, so the answer is false and the description's reader can report the line.
        object = nullptr;
    }
    return dynamic_cast<IDReader::IFieldHypothesesGenerator*>(object.Ptr()) != nullptr;
}

// Picks the folder to write into: the given one, else the first non-empty entry of the
// colon-separated variable. For example "::/a:/b" loses its leading colons and gives "/a"; an
// unset variable or ":" leaves nothing and raises the error.
fs::path modelsRoot(const std::string& given)
{
    std::string root = given;
    if(root.empty()) {
        const char* roots = std::getenv(BObj::SharedFilesPathVariable);
        std::string list = roots != nullptr ? roots : "";
        while(!list.empty() && list.front() == ':') {
            list.erase(0, 1);
        }
        root = list.substr(0, list.find(':'));
        if(root.empty()) {
            throw std::runtime_error("no models folder to write into: give --models DIR or set " +
                                     std::string(BObj::SharedFilesPathVariable));
        }
    }
    std::error_code error;
    // The root itself is never created, so a mistyped --models stops here instead of growing a new
    // folder tree.
    if(!fs::is_directory(root, error)) {
        throw std::runtime_error("the models folder '" + root + "' is not a folder");
    }
    return fs::path(root);
}

} // namespace

CLI::App* AddIDModelMakingCommand(CLI::App& program, CIDModelMakingRequest& request)
{
    // The options write into the request by reference while the command line is parsed, so the
    // request must outlive the parsing.
    CLI::App* command =
        program.add_subcommand("make-id-model", "makes an untrained identity-document model from a description");
    command->add_option("DESCRIPTION", request.DescriptionPath)->required();
    command->add_option("--model", request.ModelName)->type_name("NAME")->required();
    command->add_option("--models", request.ModelsRoot)->type_name("DIR");
    return command;
}

void MakeIdentityDocumentModel(const CIDModelMakingRequest& request, std::FILE* output)
{
    const std::string modelFile = DocumentModelFile(request.ModelName);
    const fs::path modelPath = modelsRoot(request.ModelsRoot) / "Image.Patterns" / modelFile;
    std::error_code error;
    // symlink_status looks at the link itself, so even a link whose target is gone counts as
    // existing and is not written through.
    if(fs::exists(fs::symlink_status(modelPath, error))) {
        throw std::runtime_error("the document model '" + modelPath.string() +
                                 "' exists already (it may be trained): remove it first");
    }

    // The temporary pointer from parseDescription lives until the end of this full expression,
    // which keeps the tree alive during the reading; the description holds its own strings
    // afterwards.
    const CIDModelDescription description =
        ReadIDModelDescription(parseDescription(request.DescriptionPath).Ptr(), request.DescriptionPath, isGenerator);
    const int documentKind = description.Passport ? IDReader::DK_PassportSpread : IDReader::DK_Card;
    const auto builder = Create<IDReader::IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    // The order of the calls is the running order the description gives, so the list must not be
    // sorted or regrouped.
    for(const std::string& generator : description.Generators) {
        builder->AddGenerator(BObj::CUnicodeString(BObj::Utf8ToUtf16(generator)));
    }
    // Counts over all pages: a passport with 2 fields on one page and 5 on the other prints "pages
    // 2" and "fields 7".
    int fieldCount = 0;
    for(const CIDPageDescription& page : description.Pages) {
        const BObj::CPtr<IDReader::IPageModelBuilder> pageBuilder =
            builder->AddPage(BObj::CUnicodeString(BObj::Utf8ToUtf16(page.Name)));
        for(const CIDFieldDescription& field : page.Fields) {
            pageBuilder->AddField(BObj::CUnicodeString(BObj::Utf8ToUtf16(field.Name)), field.MultiLine,
                                  field.MultiHypothesis);
            ++fieldCount;
        }
    }
    const BObj::CPtr<IDReader::CDocumentModel> model =
        builder->Build(BObj::CUnicodeString(BObj::Utf8ToUtf16(description.Document)), documentKind);

    // The error code is checked and not the return value, which is also false when the folders
    // exist already.
    fs::create_directories(modelPath.parent_path(), error);
    if(error) {
        throw std::runtime_error("the folder '" + modelPath.parent_path().string() +
                                 "' cannot be made: " + error.message());
    }
    // The module reads the model itself: its plain stored form.
    SaveModelFile(*model, modelPath);
    std::fprintf(output, "model %s\npages %d\nfields %d\n", modelPath.string().c_str(),
                 static_cast<int>(description.Pages.size()), fieldCount);
}

} // namespace Host
