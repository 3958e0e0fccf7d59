#include "IDTraining.h"
#include "HostObjects.h"
#include "SafeFiles.h"
#include "IDReading.h"
#include "ModuleHost.h"
#include "iddocs/DocumentReaderTrainerInterfaces.h"
#include "brioobj/BaseFile.h"
#include "brioobj/SharedFiles.h"
#include "brioobj/TextStream.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace Host {

namespace fs = std::filesystem;
namespace IDReader = Image::IDReader;

const char* const IDTrainingUsage = "train-id MARKUP_FOLDER --model NAME [--kind N] [--models DIR]";
const char* const IDTrainingHelp =
    "Trains the document model \"IDReader/NAME.pat\" on the marked-up images of MARKUP_FOLDER and\n"
    "writes it back over its file, where read-id --model NAME reads it; a model that another run of\n"
    "train-id is training is refused. Every image X.png (PNG, JPEG,\n"
    "BMP or TIFF) needs the text file X.markup beside it, of lines\n"
    "  page INDEX x0 y0 x1 y1 x2 y2 x3 y3     where page INDEX of the model lies: its corners in the\n"
    "                     image's pixels (top-left, top-right, bottom-right, bottom-left, a convex\n"
    "                     quadrangle); a model of several pages needs a line for each, without page\n"
    "                     lines page 0 of a one-page model is the whole image\n"
    "  field NAME PAGE left top right bottom   the pixels of the model's field NAME (which may hold\n"
    "                     blanks) on page PAGE, right and bottom exclusive, inside the image\n"
    "Blank lines and lines starting with # are ignored. All markup is checked first: a malformed\n"
    "line, a field the model does not have or an image without markup stops the command with\n"
    "nothing trained. An image whose markup leaves its page by more than 5 % of its size is left\n"
    "out with the line \"refused FILE\" on standard error. Prints the trainer's report (the\n"
    "classifier's quality tables), then the lines model PATH, images N (those trained on) and\n"
    "quality Q. Progress goes to standard error.\n"
    "  --model NAME   the document model \"IDReader/NAME.pat\", a file of a shared-files folder\n"
    "  --kind N       the classifier: 0 multi-class gradient boosting (the default), 1 one-versus-all\n"
    "                 gradient boosting, 2 one-versus-all linear, 3 one-versus-all SVM, 4 heuristic,\n"
    "                 5 naive (for models whose generators score the lines' classes)\n"
    "  --models DIR   a shared-files root searched first: the model files are looked up in\n"
    "                 DIR/Image.Patterns before the other folders\n"
    "The document model and the SegLinks networks its generators name are looked up in the\n"
    "shared-files folders \"Image.Patterns\": under each root of IA_SHARED_FILES_PATH, then beside the module.";

namespace {

constexpr const char* MarkupExtension = ".markup";

// A training image with its page locations and field markup, checked
// against the image and the model.
struct CMarkedUpImage {
    fs::path ImagePath;
    BObj::CFastArray<Image::CPageLocation, 2> Locations;
    BObj::CArray<IDReader::CFieldMarkup> Markup;
};

// The trainer's log as bytes on the output.
class COutputFile : public BObj::CBaseFile {
public:
    explicit COutputFile(std::FILE* output) : output(output) {}

    int Read(void*, int) override { return 0; }
    void Write(const void* buffer, int count) override
    {
        std::fwrite(buffer, 1, static_cast<std::size_t>(count), output);
    }
    BObj::INT64 Seek(BObj::INT64, TSeekOrigin) override { return 0; }
    BObj::INT64 GetPosition() const override { return 0; }
    BObj::INT64 GetLength() const override { return -1; }
    void Flush() override { std::fflush(output); }
    void Close() override {}

private:
    std::FILE* output;
};

// The file in the first shared-files folder "Image.Patterns" that holds it
// as a plain file: the one the patterns manager reads (a model inside a
// packed package cannot be written back).
fs::path findModelFile(const std::string& file)
{
    BObj::CArray<BObj::CUnicodeString> folders;
    BObj::GetSharedFilesFolders(ProgramFolder(), folders, u"Image.Patterns");
    for(const BObj::CUnicodeString& folder : folders) {
        const fs::path path = fs::path(BObj::Utf16ToUtf8(folder.Str())) / file;
        std::error_code error;
        if(fs::is_regular_file(path, error)) {
            return path;
        }
    }
    throw MissingModelFile(file);
}

// The folder's images in name order, each with its markup file.
std::vector<fs::path> markedUpImages(const std::string& folder)
{
    std::error_code error;
    if(!fs::is_directory(folder, error)) {
        throw std::runtime_error("the markup folder '" + folder + "' is not a folder");
    }
    std::vector<fs::path> images;
    for(const fs::path& file : ListFolder(folder, stderr).Files) {
        if(HasImageExtension(file.string())) {
            images.push_back(file);
        }
    }
    if(images.empty()) {
        throw std::runtime_error("the markup folder '" + folder + "' has no images");
    }
    std::sort(images.begin(), images.end());
    for(const fs::path& image : images) {
        if(!fs::is_regular_file(fs::path(image).replace_extension(MarkupExtension), error)) {
            throw std::runtime_error("the image '" + image.string() + "' has no markup file '" + image.stem().string() +
                                     MarkupExtension + "' beside it");
        }
    }
    return images;
}

// The words of the line between blanks and tabs.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t start = line.find_first_not_of(" \t");
    while(start != std::string_view::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(" \t", end);
    }
    return words;
}

// The text with its control characters written out ("\0" for a NUL byte,
// "\xNN" for the others), so that a message keeps all of it on one line.
std::string Visible(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string visible;
    for(const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if(byte == 0) {
            visible += "\\0";
        } else if(byte < 0x20 || byte == 0x7f) {
            visible += "\\x";
            visible += digits[byte >> 4];
            visible += digits[byte & 0xf];
        } else {
            visible += ch;
        }
    }
    return visible;
}

// One markup file being read: its lines' failures name it and the line.
class CMarkupReader {
public:
    CMarkupReader(const fs::path& image, const IDReader::IDocumentModel& model)
        : path(fs::path(image).replace_extension(MarkupExtension)), model(model),
          imageSize(SizeOf(*LoadImage(image.string())))
    {
    }

    // The page locations (one per model page, in page order) and the field
    // markup of the file.
    void Read(CMarkedUpImage& result)
    {
        std::ifstream file(path);
        if(!file) {
            throw std::runtime_error("the markup file '" + path.string() + "' cannot be read");
        }
        std::vector<std::optional<Image::CPageLocation>> pages(static_cast<std::size_t>(model.GetPagesCount()));
        bool anyPage = false;
        std::string text;
        while(std::getline(file, text)) {
            ++line;
            if(!text.empty() && text.back() == '\r') {
                text.pop_back();
            }
            const std::vector<std::string_view> words = wordsOf(text);
            if(words.empty() || words.front().front() == '#') {
                continue;
            }
            if(words.front() == "page") {
                readPage(words, pages);
                anyPage = true;
            } else if(words.front() == "field") {
                result.Markup.Add(readField(text, words));
            } else {
                fail("a line is 'page ...' or 'field ...', not '" + std::string(words.front()) + " ...'");
            }
        }
        if(file.bad()) {
            throw std::runtime_error("the markup file '" + path.string() + "' cannot be read");
        }
        if(!anyPage && pages.size() == 1) {
            pages[0] = wholeImage();
        }
        for(std::size_t page = 0; page < pages.size(); ++page) {
            if(!pages[page].has_value()) {
                throw std::runtime_error(path.string() + ": no line 'page " + std::to_string(page) + " ...' for page " +
                                         std::to_string(page) + " of the model's " + std::to_string(pages.size()));
            }
            result.Locations.Add(*pages[page]);
        }
    }

private:
    const fs::path path;
    const IDReader::IDocumentModel& model;
    const BObj::CSize imageSize;
    int line = 0;
    // The fields given so far, by name and page.
    std::set<std::pair<std::string, int>> fields;

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(path.string() + ":" + std::to_string(line) + ": " + Visible(what));
    }

    int number(std::string_view word) const
    {
        int value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if(error != std::errc() || end != word.data() + word.size()) {
            fail("'" + std::string(word) + "' is no whole number");
        }
        return value;
    }

    int pageIndex(std::string_view word) const
    {
        const int index = number(word);
        if(index < 0 || index >= model.GetPagesCount()) {
            fail("the model has no page " + std::string(word) + " (its pages are 0 to " +
                 std::to_string(model.GetPagesCount() - 1) + ")");
        }
        return index;
    }

    bool insideImage(int x, int y) const { return x >= 0 && y >= 0 && x <= imageSize.cx && y <= imageSize.cy; }

    std::string imageSizeText() const { return std::to_string(imageSize.cx) + " x " + std::to_string(imageSize.cy); }

    Image::CPageLocation wholeImage() const
    {
        return {{BObj::CPoint(0, 0), BObj::CPoint(imageSize.cx, 0), BObj::CPoint(imageSize.cx, imageSize.cy),
                 BObj::CPoint(0, imageSize.cy)}};
    }

    // "page INDEX x0 y0 x1 y1 x2 y2 x3 y3".
    void readPage(const std::vector<std::string_view>& words, std::vector<std::optional<Image::CPageLocation>>& pages)
    {
        if(words.size() != 10) {
            fail("a page line is 'page INDEX x0 y0 x1 y1 x2 y2 x3 y3'");
        }
        const int index = pageIndex(words[1]);
        if(pages[static_cast<std::size_t>(index)].has_value()) {
            fail("page " + std::to_string(index) + " is given twice");
        }
        Image::CPageLocation location;
        for(int i = 0; i < 4; ++i) {
            location.Corners[i] = BObj::CPoint(number(words[2 + 2 * i]), number(words[3 + 2 * i]));
            if(!insideImage(location.Corners[i].x, location.Corners[i].y)) {
                fail("the page corners leave the image of " + imageSizeText() + " pixels");
            }
        }
        if(!isConvex(location)) {
            fail("the page corners make no convex quadrangle in the order top-left, top-right, bottom-right, "
                 "bottom-left");
        }
        pages[static_cast<std::size_t>(index)] = location;
    }

    // Every turn from one side to the next goes the same way as those of a
    // rectangle's top-left, top-right, bottom-right and bottom-left corners.
    static bool isConvex(const Image::CPageLocation& location)
    {
        for(int i = 0; i < 4; ++i) {
            const BObj::CPoint& a = location.Corners[i];
            const BObj::CPoint& b = location.Corners[(i + 1) % 4];
            const BObj::CPoint& c = location.Corners[(i + 2) % 4];
            const std::int64_t turn =
                static_cast<std::int64_t>(b.x - a.x) * (c.y - b.y) - static_cast<std::int64_t>(b.y - a.y) * (c.x - b.x);
            if(turn <= 0) {
                return false;
            }
        }
        return true;
    }

    // "field NAME PAGE left top right bottom"; the name runs from the word
    // after "field" to the word before the page.
    IDReader::CFieldMarkup readField(const std::string& text, const std::vector<std::string_view>& words)
    {
        if(words.size() < 7) {
            fail("a field line is 'field NAME PAGE left top right bottom'");
        }
        const std::size_t last = words.size() - 5;
        const std::size_t nameStart = static_cast<std::size_t>(words[1].data() - text.data());
        const std::size_t nameEnd =
            static_cast<std::size_t>(words[last - 1].data() - text.data()) + words[last - 1].size();
        IDReader::CFieldMarkup item;
        const std::string name = text.substr(nameStart, nameEnd - nameStart);
        item.Name = BObj::CUnicodeString(BObj::Utf8ToUtf16(name));
        item.PageIndex = pageIndex(words[last]);
        if(!model.HasField(item.Name, item.PageIndex)) {
            fail("the model has no field '" + name + "' on page " + std::to_string(item.PageIndex));
        }
        const BObj::CRect rect(number(words[last + 1]), number(words[last + 2]), number(words[last + 3]),
                               number(words[last + 4]));
        if(rect.left >= rect.right || rect.top >= rect.bottom) {
            fail("the field's rectangle is empty (left must be less than right, top less than bottom)");
        }
        if(!insideImage(rect.left, rect.top) || !insideImage(rect.right, rect.bottom)) {
            fail("the field's rectangle leaves the image of " + imageSizeText() + " pixels");
        }
        if(!fields.emplace(name, item.PageIndex).second) {
            fail("the field '" + name + "' on page " + std::to_string(item.PageIndex) + " is given twice");
        }
        item.Region = Create<Image::IRegion>(u"Image.Region");
        item.Region->SetRect(rect);
        return item;
    }
};

std::vector<CMarkedUpImage> readMarkup(const std::string& folder, const IDReader::IDocumentModel& model)
{
    std::vector<CMarkedUpImage> images;
    for(const fs::path& image : markedUpImages(folder)) {
        Progress(("reading the markup of " + image.filename().string()).c_str());
        CMarkedUpImage markedUp{image, {}, {}};
        CMarkupReader(image, model).Read(markedUp);
        images.push_back(std::move(markedUp));
    }
    return images;
}

BObj::CPtr<IDReader::IDocumentReaderTrainerConfig> trainerConfig(int classifierKind, BObj::CTextStream& log)
{
    const auto config =
        Create<IDReader::IDocumentReaderTrainerConfig>(u"Image.Analysis.IDReader.DocumentReaderTrainerConfig");
    config->SetLog(&log);
    if(classifierKind != -1) {
        config->SetClassifierKind(classifierKind);
    }
    return config;
}

} // namespace

CLI::App* AddIDTrainingCommand(CLI::App& program, CIDTrainingRequest& request)
{
    CLI::App* command = program.add_subcommand("train-id", "trains an identity-document model on marked-up images");
    command->add_option("MARKUP_FOLDER", request.MarkupFolder)->required();
    command->add_option("--model", request.ModelName)->type_name("NAME")->required();
    command->add_option("--kind", request.ClassifierKind)
        ->type_name("N")
        ->check(CLI::Range(0, static_cast<int>(IDReader::CK_Naive)).description(""));
    command->add_option("--models", request.ModelsRoot)->type_name("DIR");
    return command;
}

void TrainIdentityDocumentModel(const CIDTrainingRequest& request, std::FILE* output)
{
    const std::vector<std::string> modelFiles = DocumentModelFiles(request.ModelName);
    if(!request.ModelsRoot.empty()) {
        SearchModelsFirstIn(request.ModelsRoot);
    }
    const fs::path modelPath = findModelFile(modelFiles.front());
    // Held until the trained model has replaced the file: a second run would
    // train on the same old model and one of the two trainings would be lost.
    const CFileLock lock(modelPath, "the document model '" + modelPath.string() +
                                        "' is being trained by another run of train-id; run again when it ends");
    const auto model = LoadObjectFile<IDReader::IDocumentModel>(modelPath, "document model");
    const std::vector<CMarkedUpImage> images = readMarkup(request.MarkupFolder, *model);

    COutputFile logFile(output);
    BObj::CTextStream log(logFile);
    const auto trainer = Create<IDReader::IDocumentReaderTrainer>(u"Image.Analysis.IDReader.DocumentReaderTrainer");
    int accepted = 0;
    IDReader::CTrainingQuality quality;
    try {
        trainer->Initialize(model.Ptr(), trainerConfig(request.ClassifierKind, log).Ptr());
        for(const CMarkedUpImage& image : images) {
            Progress(("adding " + image.ImagePath.filename().string()).c_str());
            if(trainer->AddImage(LoadImage(image.ImagePath.string()).Ptr(), image.Locations, image.Markup)) {
                ++accepted;
            } else {
                std::fprintf(stderr, "imganalysis: refused %s: its markup leaves its page by more than 5 %%\n",
                             image.ImagePath.string().c_str());
            }
        }
        if(accepted == 0) {
            throw std::runtime_error("no image of '" + request.MarkupFolder + "' was accepted for training");
        }
        Progress("training");
        quality = trainer->Train();
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, modelFiles);
    }
    log.Flush();
    SaveObjectFile(*model, modelPath);
    std::fprintf(output, "model %s\nimages %d\nquality %.4f\n", modelPath.string().c_str(), accepted, quality.Training);
}

} // namespace Host
