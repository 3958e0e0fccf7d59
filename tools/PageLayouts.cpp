/*
 * Trains a page-layout classifier from a folder of folders and applies the saved pattern to single
 * pages. In training, the folder becomes a sorted list of classes, and a class's position in that
 * list is the number given to the trainer and printed at the end. Both training and classification
 * prepare their pages through LoadPage, so the classifier meets pages converted as its samples
 * were. Classification prints numbers alone; the lines printed by training are what link them to
 * folder names.
 */
#include "PageLayouts.h"
#include "HostObjects.h"
#include "SafeFiles.h"
#include "classifiers/ThumbnailInterfaces.h"
#include "image/Algorithm.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace Host {

namespace fs = std::filesystem;

const char* const TrainLayoutUsage = "train-layout FOLDER --out FILE";
const char* const TrainLayoutHelp =
    "Trains the page-layout classifier: each subfolder of FOLDER is a class (numbered 0, 1, ... in\n"
    "name order) whose page images (PNG, JPEG, BMP or TIFF, made black and white at the middle gray\n"
    "level) are its samples. Writes the pattern to FILE and prints one line per class:\n"
    "class N NAME PAGES. Progress goes to standard error.\n"
    "  --out FILE   the pattern file written\n"
    "Errors (one line, status 1): a folder without class subfolders or pages, a page that cannot be\n"
    "read, a pattern file that cannot be written (it is left as it was).";
const char* const ClassifyLayoutUsage = "classify-layout IMAGE --pattern FILE";
const char* const ClassifyLayoutHelp =
    "Classifies the page image (PNG, JPEG, BMP or TIFF, made black and white at the middle gray level)\n"
    "with a pattern made by train-layout and prints one line per class it resembles, best first:\n"
    "class N CONFIDENCE (percent).\n"
    "  --pattern FILE   the pattern file\n"
    "Errors (one line, status 1): a page that cannot be read, a pattern file that cannot be read or\n"
    "holds no layout pattern.";

namespace {

// One class of the training set. Its number is not stored here: it is the position in the sorted
// vector.
struct CLayoutClass {
    std::string Name;
    std::vector<fs::path> Pages;
};

// Subfolders that cannot be listed are skipped with a message, and those without page images
// silently; neither uses up a number. With A holding 2 pages, B none and C 3, A becomes class 0
// and C class 1.
std::vector<CLayoutClass> layoutClasses(const std::string& folder)
{
    std::error_code error;
    // The overload with an error code returns false for a missing or unreachable path instead of
    // throwing, so these cases share one message.
    if(!fs::is_directory(folder, error)) {
        throw std::runtime_error("the training folder '" + folder + "' is not a folder");
    }
    std::vector<CLayoutClass> classes;
    // The temporary listing lives until the loop ends, because the loop's reference to its member
    // extends the life of the whole object.
    for(const fs::path& subfolder : ListFolder(folder, stderr).Folders) {
        CLayoutClass found{subfolder.filename().string(), {}};
        // Must be new for each subfolder: TryListFolder appends to the lists without clearing
        // them, so a shared one would carry pages over into the next class.
        CFolderListing listing;
        std::string reason;
        if(!TryListFolder(subfolder, found.Name + "/", stderr, listing, reason)) {
            std::fprintf(stderr, "skipped: %s: %s\n", found.Name.c_str(), reason.c_str());
            continue;
        }
        for(const fs::path& file : listing.Files) {
            if(HasImageExtension(file.string())) {
                found.Pages.push_back(file);
            }
        }
        if(!found.Pages.empty()) {
            classes.push_back(std::move(found));
        }
    }
    // Fixes the class numbers. Names compare character by character, not as numbers, so "10" comes
    // before "2".
    std::sort(classes.begin(), classes.end(),
        [](const CLayoutClass& a, const CLayoutClass& b) { return a.Name < b.Name; });
    if(classes.empty()) {
        throw std::runtime_error("the training folder '" + folder + "' has no subfolder of page images");
    }
    return classes;
}

// The page made black and white (a black-and-white file stays as it is).
BObj::CPtr<Image::IImage> LoadPage(const std::string& path)
{
    const BObj::CPtr<Image::IImage> image = LoadImage(path);
    if(image->GetKind() == Image::IK_BlackWhite) {
        return image;
    }
    // Reached by gray and color pages only; the result comes back through the first argument of
    // Transform.
    const auto transformer = Create<Image::IImageTransformer>(u"Image.ColorityConversionToRLETransformer");
    BObj::CPtr<Image::IImage> page;
    transformer->Transform(page, image.Ptr(), nullptr, nullptr);
    return page;
}

// Progress lines of training on standard error when it is a terminal.
class CTrainingProgress : public Image::IProgressCallback {
public:
    void OnProgress(int percent) override
    {
        // Lets through steps of at least 10 and the final 100. Reports of 0, 4, 12, 20 and 100
        // print 0, 12 and 100, since 20 is below 12 + 10.
        if(percent >= last + 10 || percent == 100) {
            last = percent;
            Progress(("training " + std::to_string(percent) + " %").c_str());
        }
    }

private:
    // Starts at -10 so that a first report of 0 passes the test (0 >= -10 + 10).
    int last = -10;
};

} // namespace

CLI::App* AddTrainLayoutCommand(CLI::App& program, CTrainLayoutRequest& request)
{
    CLI::App* command = program.add_subcommand("train-layout", "trains the page-layout classifier from a folder");
    command->add_option("FOLDER", request.Folder)->required();
    command->add_option("--out", request.OutputPath)->type_name("FILE")->required();
    return command;
}

CLI::App* AddClassifyLayoutCommand(CLI::App& program, CClassifyLayoutRequest& request)
{
    CLI::App* command = program.add_subcommand("classify-layout", "tells the layout class of a page image");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--pattern", request.PatternPath)->type_name("FILE")->required();
    return command;
}

void TrainLayout(const CTrainLayoutRequest& request, std::FILE* output)
{
    // Read before the trainer is created, so an unusable folder fails at once.
    const std::vector<CLayoutClass> classes = layoutClasses(request.Folder);
    const auto params =
        Create<Image::IThumbnailImageClassifierTrainingParams>(u"Image.ThumbnailImageClassifierTrainingParams");
    const auto trainer = Create<Image::IThumbnailImageClassifierTrainer>(u"Image.ThumbnailImageClassifierTrainer");
    trainer->SetParams(params.Ptr());
    std::size_t total = 0;
    for(const CLayoutClass& layoutClass : classes) {
        total += layoutClass.Pages.size();
    }
    {
        // The enclosing braces end this page counter before training begins to report its own
        // progress.
        CCountProgress progress("page", total);
        std::size_t index = 0;
        for(std::size_t c = 0; c < classes.size(); ++c) {
            for(const fs::path& path : classes[c].Pages) {
                progress.Step(index++, classes[c].Name + "/" + path.filename().string());
                // The index c is the class number the pattern learns, and the same c is printed
                // below. The file index runs on across classes: with 2 and 3 pages, the second
                // class has indexes 2 to 4.
                trainer->AddImage(LoadPage(path.string()).Ptr(), static_cast<int>(c));
            }
        }
    }
    const BObj::CPtr<CTrainingProgress> progress(new CTrainingProgress);
    const BObj::CPtr<Image::IThumbnailImageClassifierPattern> pattern = trainer->Train(progress.Ptr());
    // Saved before the class lines are written, so a failed save prints none of them.
    SaveObjectFile(*pattern, request.OutputPath);
    for(std::size_t c = 0; c < classes.size(); ++c) {
        std::fprintf(output, "class %zu %s %zu\n", c, classes[c].Name.c_str(), classes[c].Pages.size());
    }
}

void ClassifyLayout(const CClassifyLayoutRequest& request, std::FILE* output)
{
    const auto pattern =
        LoadObjectFile<Image::IThumbnailImageClassifierPattern>(request.PatternPath, "page-layout pattern");
    const BObj::CPtr<Image::IImage> page = LoadPage(request.ImagePath);
    const auto classifier = Create<Image::IThumbnailImageClassifier>(u"Image.ThumbnailImageClassifier");
    const auto params =
        Create<Image::IThumbnailImageClassificationParams>(u"Image.ThumbnailImageClassificationParams");
    // The pattern has to be set before Classify, which takes only the page and the parameters.
    classifier->SetPattern(pattern.Ptr());
    BObj::CArray<Image::CThumbnailClassificationResult> results;
    classifier->Classify(page.Ptr(), params.Ptr(), results, nullptr);
    // Keeps the order in which the classifier gives the results; an empty list prints nothing.
    for(const Image::CThumbnailClassificationResult& result : results) {
        std::fprintf(output, "class %d %d\n", result.ClassId, result.Confidence);
    }
}

} // namespace Host
