/*
 * Trains an existing document model on a folder of marked-up images and replaces its file with the
 * result. The model file is found and locked, the model is loaded, and the markup of all images is
 * read against it before the trainer sees the first image. Images are then loaded again one by one
 * and offered to the trainer, which may refuse some, and one training run follows. The trainer
 * works on the loaded model object itself, so that same object is saved at the end. The trainer's
 * log and the closing summary share one output, with progress and refusals on standard error.
 */
#include "IDTraining.h"
#include "HostObjects.h"
#include "IDMarkup.h"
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
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Host {

namespace fs = std::filesystem;
namespace IDReader = Image::IDReader;

const char* const IDTrainingUsage = "train-id MARKUP_FOLDER --model NAME [--kind N] [--models DIR]";
// The kind numbers and the 5 % are written out here by hand. The command's check takes its upper
// bound from CK_Naive, and the trainer itself decides on refusals, so a change in either needs
// this text changed too.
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
    "shared-files folders \"Image.Patterns\": under each root of IA_SHARED_FILES_PATH, then beside the module.\n"
    "Errors (one line, status 1): a missing document model or network, a malformed markup line (named\n"
    "by file and line), an image without markup, a folder without images or without one accepted, a\n"
    "model being trained by another run, a model that cannot be written (it is left as it was).";

namespace {

constexpr const char* MarkupExtension = ".markup";

// A training image with its page locations and field markup, checked
// against the image and the model.
struct CMarkedUpImage {
    // The pixels are not kept: only the path is, and the image is loaded again when its turn
    // comes, so a large folder does not have to fit into memory.
    fs::path ImagePath;
    BObj::CFastArray<Image::CPageLocation, 2> Locations;
    BObj::CArray<IDReader::CFieldMarkup> Markup;
};

// The trainer's log as bytes on the output.
class COutputFile : public BObj::CBaseFile {
public:
    // Adapts a C stream to the file interface that CTextStream writes to. It does not own the
    // stream, which is why Close does nothing: the caller goes on printing to it after the log has
    // ended.
    explicit COutputFile(std::FILE* output) : output(output) {}

    // The output is written forward only, so reading gives no bytes and seeking and the position
    // stay at 0.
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
        // A folder that is missing or cannot be examined gives false here instead of an exception,
        // and the search moves on to the next one.
        if(fs::is_regular_file(path, error)) {
            return path;
        }
    }
    throw MissingModelFile(file);
}

// The folder's images in name order, each with its markup file.
std::vector<fs::path> markedUpImages(const std::string& folder)
{
    // Checks that every image has its markup file before any of them is opened, so one forgotten
    // file is reported at once and not after part of the folder has been read.
    std::error_code error;
    if(!fs::is_directory(folder, error)) {
        throw std::runtime_error("the markup folder '" + folder + "' is not a folder");
    }
    std::vector<fs::path> images;
    for(const fs::path& file : ListFolder(folder, stderr).Files) {
        // Other files, the markup files among them, are passed over without a message.
        if(HasImageExtension(file.string())) {
            images.push_back(file);
        }
    }
    if(images.empty()) {
        throw std::runtime_error("the markup folder '" + folder + "' has no images");
    }
    // Sorting makes the order in which images reach the trainer independent of the order in which
    // the folder lists them.
    std::sort(images.begin(), images.end());
    for(const fs::path& image : images) {
        // replace_extension changes the path in place, hence the copy. "p1.png" looks for
        // "p1.markup", and so does "p1.jpg": two images that differ in the extension alone share
        // one markup file.
        if(!fs::is_regular_file(fs::path(image).replace_extension(MarkupExtension), error)) {
            throw std::runtime_error("the image '" + image.string() + "' has no markup file '" + image.stem().string() +
                                     MarkupExtension + "' beside it");
        }
    }
    return images;
}

// Reads and checks the markup of the whole folder against the model. The first fault raises an
// exception, so a returned list is complete and has one entry per image, in name order.
std::vector<CMarkedUpImage> readMarkup(const std::string& folder, const IDReader::IDocumentModel& model)
{
    std::vector<CMarkedUpImage> images;
    for(const fs::path& image : markedUpImages(folder)) {
        Progress(("reading the markup of " + image.filename().string()).c_str());
        const fs::path markupPath = fs::path(image).replace_extension(MarkupExtension);
        std::ifstream file(markupPath);
        if(!file) {
            throw std::runtime_error("the markup file '" + markupPath.string() + "' cannot be read");
        }
        // The image is loaded for its size alone, which the markup's coordinates are checked
        // against, and is let go again at the end of this statement.
        CIDMarkup markup = ReadIDMarkup(file, markupPath, model, SizeOf(*LoadImage(image.string())));
        images.push_back(CMarkedUpImage{image, std::move(markup.Locations), std::move(markup.Markup)});
    }
    return images;
}

// The configuration is given the log by address, so the log has to stay alive for as long as the
// trainer may write to it.
BObj::CPtr<IDReader::IDocumentReaderTrainerConfig> trainerConfig(int classifierKind, BObj::CTextStream& log)
{
    const auto config =
        Create<IDReader::IDocumentReaderTrainerConfig>(u"Image.Analysis.IDReader.DocumentReaderTrainerConfig");
    config->SetLog(&log);
    // -1 means that --kind was not given; the configuration then keeps its own default.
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
    // The range starts at 0, so -1 cannot be typed and stands for the missing option alone. The
    // empty description keeps the range out of the generated help.
    command->add_option("--kind", request.ClassifierKind)
        ->type_name("N")
        ->check(CLI::Range(0, static_cast<int>(IDReader::CK_Naive)).description(""));
    command->add_option("--models", request.ModelsRoot)->type_name("DIR");
    return command;
}

void TrainIdentityDocumentModel(const CIDTrainingRequest& request, std::FILE* output)
{
    const std::vector<std::string> modelFiles = DocumentModelFiles(request.ModelName);
    // Must precede findModelFile and the loading of the networks, which both go by the search
    // folders.
    if(!request.ModelsRoot.empty()) {
        SearchModelsFirstIn(request.ModelsRoot);
    }
    const fs::path modelPath = findModelFile(modelFiles.front());
    // Held until the trained model has replaced the file: a second run would
    // train on the same old model and one of the two trainings would be lost.
    const CFileLock lock(modelPath, "the document model '" + modelPath.string() +
                                        "' is being trained by another run of train-id; run again when it ends");
    // Loaded before the markup, because the field names and page numbers in the markup are checked
    // against this model.
    const auto model = LoadObjectFile<IDReader::IDocumentModel>(modelPath, "document model");
    const std::vector<CMarkedUpImage> images = readMarkup(request.MarkupFolder, *model);

    // Declared before the trainer, so that the file and the log on top of it are destroyed after
    // it.
    COutputFile logFile(output);
    BObj::CTextStream log(logFile);
    const auto trainer = Create<IDReader::IDocumentReaderTrainer>(u"Image.Analysis.IDReader.DocumentReaderTrainer");
    int accepted = 0;
    IDReader::CTrainingQuality quality;
    try {
        trainer->Initialize(model.Ptr(), trainerConfig(request.ClassifierKind, log).Ptr());
        CCountProgress progress("image", images.size());
        for(std::size_t i = 0; i < images.size(); ++i) {
            const CMarkedUpImage& image = images[i];
            progress.Step(i, image.ImagePath.filename().string());
            // The return value tells whether the image was taken. With 5 images and 1 refused, the
            // training runs on 4 and the summary says "images 4".
            if(trainer->AddImage(LoadImage(image.ImagePath.string()).Ptr(), image.Locations, image.Markup)) {
                ++accepted;
            } else {
                // Ends the running progress line first, so that the refusal starts on a line of
                // its own.
                EndProgressLine();
                std::fprintf(stderr, "imganalysis: refused %s: its markup leaves its page by more than 5 %%\n",
                             image.ImagePath.string().c_str());
            }
        }
        // Stops before Train when every image was refused, with the model file unchanged. This
        // exception is no CFileException, so the handler below does not reword it.
        if(accepted == 0) {
            throw std::runtime_error("no image of '" + request.MarkupFolder + "' was accepted for training");
        }
        Progress("training");
        quality = trainer->Train();
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, modelFiles);
    }
    // The summary below goes straight to the same output, so log text still held in the stream has
    // to be written out first or it would appear after it.
    log.Flush();
    // Reached when the training has ended without an exception; until here the old file has not
    // been written to.
    SaveModelFile(*model, modelPath);
    std::fprintf(output, "model %s\nimages %d\nquality %.4f\n", modelPath.string().c_str(), accepted, quality.Training);
}

} // namespace Host
