#include "IDModelMaking.h"
#include "HostObjects.h"
#include "IDReading.h"
#include "iddocs/FieldHypothesis.h"
#include "iddocs/IDDocumentBuilder.h"
#include "formats/Yaml.h"
#include "brioobj/SharedFiles.h"
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace Host {

namespace fs = std::filesystem;
namespace IDReader = Image::IDReader;
using BrioFormats::CYamlMappingNode;
using BrioFormats::CYamlScalarNode;
using BrioFormats::CYamlSequenceNode;
using BrioFormats::IYamlBaseNode;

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

// A fault of the description at a node's line.
class CDescription {
public:
    explicit CDescription(std::string path) : path(std::move(path)) {}

    [[noreturn]] void Fail(const IYamlBaseNode* node, const std::string& what) const
    {
        const std::string where = node != nullptr && node->Line() > 0 ? " line " + std::to_string(node->Line()) : "";
        throw std::runtime_error("the model description '" + path + "'" + where + ": " + what);
    }

    const CYamlMappingNode& Mapping(const IYamlBaseNode* node, const std::string& what) const
    {
        const CYamlMappingNode* mapping = node != nullptr ? node->AsMappingNode() : nullptr;
        if(mapping == nullptr) {
            Fail(node, what + " is not a mapping of keys");
        }
        return *mapping;
    }

    const CYamlSequenceNode& Sequence(const CYamlMappingNode& parent, const char16_t* key,
                                      const std::string& what) const
    {
        const BObj::CPtr<IYamlBaseNode> node = parent.GetChild(key);
        if(node == nullptr) {
            Fail(&parent, "it has no " + BObj::Utf16ToUtf8(key));
        }
        const CYamlSequenceNode* sequence = node->AsSequenceNode();
        if(sequence == nullptr || sequence->ChildCount() == 0) {
            Fail(node.Ptr(), what + " is not a list of at least one item");
        }
        return *sequence;
    }

    // The scalar's text; `fallback` when the key is missing and a fallback is given.
    std::string Text(const CYamlMappingNode& parent, const char16_t* key, const char* fallback = nullptr) const
    {
        const BObj::CPtr<IYamlBaseNode> node = parent.GetChild(key);
        if(node == nullptr) {
            if(fallback != nullptr) {
                return fallback;
            }
            Fail(&parent, "it has no " + BObj::Utf16ToUtf8(key));
        }
        return ScalarText(node.Ptr(), BObj::Utf16ToUtf8(key));
    }

    std::string ScalarText(const IYamlBaseNode* node, const std::string& what) const
    {
        const CYamlScalarNode* scalar = node->AsScalarNode();
        if(scalar == nullptr || scalar->GetValue().IsEmpty()) {
            Fail(node, what + " is not a text");
        }
        return BObj::Utf16ToUtf8(scalar->GetValue().Str());
    }

    // Every key of the mapping is one of `known`.
    void OnlyKeys(const CYamlMappingNode& mapping, const std::set<std::u16string>& known) const
    {
        for(int p = mapping.GetFirstPosition(); p != CYamlMappingNode::NotFound; p = mapping.GetNextPosition(p)) {
            if(known.count(mapping.GetKey(p).Str()) == 0) {
                Fail(mapping.GetValue(p).Ptr(), "unknown key '" + BObj::Utf16ToUtf8(mapping.GetKey(p).Str()) + "'");
            }
        }
    }

private:
    const std::string path;
};

BObj::CPtr<IYamlBaseNode> parseDescription(const std::string& path)
{
    std::error_code error;
    if(fs::is_directory(path, error)) {
        throw std::runtime_error("the model description '" + path + "' is a folder, not a YAML file");
    }
    BrioFormats::CYamlParser parser;
    parser.ParseFile(PathText(path), 0);
    if(parser.DocumentsCount() != 1) {
        throw std::runtime_error("the model description '" + path + "' holds " +
                                 std::to_string(parser.DocumentsCount()) + " YAML documents, not one");
    }
    return parser.RootNode(0);
}

// The field's flags (multi-line, multi-hypothesis) of its kind.
std::pair<bool, bool> fieldFlags(const CDescription& description, const CYamlMappingNode& field)
{
    const std::string kind = description.Text(field, u"kind", "line");
    if(kind == "line") {
        return {false, false};
    }
    if(kind == "lines") {
        return {true, true};
    }
    if(kind == "words") {
        return {false, true};
    }
    description.Fail(field.GetChild(u"kind").Ptr(), "the field kind '" + kind + "' is not line, lines or words");
}

void checkGenerator(const CDescription& description, const IYamlBaseNode* node, const std::string& name)
{
    BObj::CPtr<BObj::IObject> object;
    try {
        object = BObj::DoCreateObject(BObj::CUnicodeString(BObj::Utf8ToUtf16(name)));
    } catch(const BObj::CException&) {
        object = nullptr;
    }
    if(dynamic_cast<IDReader::IFieldHypothesesGenerator*>(object.Ptr()) == nullptr) {
        description.Fail(node, "'" + name + "' is no field-hypothesis generator the loaded modules register");
    }
}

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
    if(!fs::is_directory(root, error)) {
        throw std::runtime_error("the models folder '" + root + "' is not a folder");
    }
    return fs::path(root);
}

} // namespace

CLI::App* AddIDModelMakingCommand(CLI::App& program, CIDModelMakingRequest& request)
{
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
    if(fs::exists(fs::symlink_status(modelPath, error))) {
        throw std::runtime_error("the document model '" + modelPath.string() +
                                 "' exists already (it may be trained): remove it first");
    }

    const CDescription description(request.DescriptionPath);
    const BObj::CPtr<IYamlBaseNode> root = parseDescription(request.DescriptionPath);
    const CYamlMappingNode& document = description.Mapping(root.Ptr(), "the description");
    description.OnlyKeys(document, {u"document", u"kind", u"generators", u"pages"});

    const std::string documentName = description.Text(document, u"document");
    const std::string kind = description.Text(document, u"kind");
    if(kind != "card" && kind != "passport") {
        description.Fail(document.GetChild(u"kind").Ptr(), "the document kind '" + kind + "' is not card or passport");
    }
    const int documentKind = kind == "card" ? IDReader::DK_Card : IDReader::DK_PassportSpread;

    const auto builder = Create<IDReader::IDocumentModelBuilder>(u"Image.Analysis.IDReader.DocumentModelBuilder");
    const CYamlSequenceNode& generators = description.Sequence(document, u"generators", "generators");
    for(int g = 0; g < generators.ChildCount(); ++g) {
        const BObj::CPtr<IYamlBaseNode> node = generators.GetChild(g);
        const std::string name = description.ScalarText(node.Ptr(), "a generator");
        checkGenerator(description, node.Ptr(), name);
        builder->AddGenerator(BObj::CUnicodeString(BObj::Utf8ToUtf16(name)));
    }

    const CYamlSequenceNode& pages = description.Sequence(document, u"pages", "pages");
    const int wantedPages = documentKind == IDReader::DK_Card ? 1 : 2;
    if(pages.ChildCount() != wantedPages) {
        description.Fail(&pages, "a " + kind + " has " + std::to_string(wantedPages) + " page" +
                                     (wantedPages == 1 ? "" : "s") + ", not " + std::to_string(pages.ChildCount()));
    }
    std::set<std::string> pageNames;
    int fieldCount = 0;
    for(int p = 0; p < pages.ChildCount(); ++p) {
        const BObj::CPtr<IYamlBaseNode> pageNode = pages.GetChild(p);
        const CYamlMappingNode& page = description.Mapping(pageNode.Ptr(), "a page");
        description.OnlyKeys(page, {u"name", u"fields"});
        const std::string pageName = description.Text(page, u"name");
        if(!pageNames.insert(pageName).second) {
            description.Fail(&page, "the page name '" + pageName + "' is given twice");
        }
        const BObj::CPtr<IDReader::IPageModelBuilder> pageBuilder =
            builder->AddPage(BObj::CUnicodeString(BObj::Utf8ToUtf16(pageName)));
        const CYamlSequenceNode& fields = description.Sequence(page, u"fields", "the page's fields");
        std::set<std::string> fieldNames;
        for(int f = 0; f < fields.ChildCount(); ++f) {
            const BObj::CPtr<IYamlBaseNode> fieldNode = fields.GetChild(f);
            const CYamlMappingNode& field = description.Mapping(fieldNode.Ptr(), "a field");
            description.OnlyKeys(field, {u"name", u"kind"});
            const std::string fieldName = description.Text(field, u"name");
            // Markup lines name a field by one word.
            if(fieldName.find_first_of(" \t") != std::string::npos) {
                description.Fail(&field, "the field name '" + fieldName + "' holds a blank");
            }
            if(!fieldNames.insert(fieldName).second) {
                description.Fail(&field, "the field name '" + fieldName + "' is given twice on its page");
            }
            const auto [multiLine, multiHypothesis] = fieldFlags(description, field);
            pageBuilder->AddField(BObj::CUnicodeString(BObj::Utf8ToUtf16(fieldName)), multiLine, multiHypothesis);
            ++fieldCount;
        }
    }
    const BObj::CPtr<IDReader::CDocumentModel> model =
        builder->Build(BObj::CUnicodeString(BObj::Utf8ToUtf16(documentName)), documentKind);

    fs::create_directories(modelPath.parent_path(), error);
    if(error) {
        throw std::runtime_error("the folder '" + modelPath.parent_path().string() +
                                 "' cannot be made: " + error.message());
    }
    // The module reads the model itself: its plain stored form.
    SaveModelFile(*model, modelPath);
    std::fprintf(output, "model %s\npages %d\nfields %d\n", modelPath.string().c_str(), wantedPages, fieldCount);
}

} // namespace Host
