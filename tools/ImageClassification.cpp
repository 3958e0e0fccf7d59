/*
 * Trains an image classifier from a folder of class subfolders and applies a trained one to a
 * single image. In training, the sorted list of subfolders fixes the class numbers, and the
 * trainer is given the number with each image, never the name. The printed class lines are
 * therefore what ties a number back to its folder, since classification prints numbers alone. Both
 * commands put the extra models folder in front before the backbone networks are needed and reword
 * file errors with the list of those networks' files.
 */
#include "ImageClassification.h"
#include "HostObjects.h"
#include "SafeFiles.h"
#include "classifiers/CnnFeaturesClassifierInterfaces.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace Host {

namespace fs = std::filesystem;

const char* const TrainClassifierUsage = "train-classifier FOLDER --out FILE [--type N] [--models DIR]";
// The type numbers described here are cast directly to TCnnFeaturesClassifierType, so text, range
// check and enumeration have to agree.
const char* const TrainClassifierHelp =
    "Trains the image classifier on CNN features: each subfolder of FOLDER is a class (numbered 0, 1,\n"
    "... in name order) whose images (PNG, JPEG, BMP or TIFF) are its samples. Writes the model to\n"
    "FILE and prints one line per class: class N NAME IMAGES.\n"
    "  --out FILE     the model file written\n"
    "  --type N       0 CompressedMobile, 1 FastScans (the default) or 2 PreciseScans (small classes\n"
    "                 topped up with distorted copies)\n"
    "  --models DIR   a shared-files root searched first for the backbone networks (in\n"
    "                 DIR/Image.Patterns)\n"
    "Errors (one line, status 1): a folder without class subfolders or images, an image that cannot\n"
    "be read, a missing backbone network, a model file that cannot be written (it is left as it was).";
const char* const ClassifyUsage = "classify IMAGE --model FILE [--models DIR]";
const char* const ClassifyHelp =
    "Classifies the image (PNG, JPEG, BMP or TIFF) with a model made by train-classifier and prints\n"
    "one line per class, most probable first: class N PROBABILITY.\n"
    "  --model FILE   the model file\n"
    "  --models DIR   a shared-files root searched first for the backbone networks (in\n"
    "                 DIR/Image.Patterns)\n"
    "Errors (one line, status 1): an image that cannot be read, a model file that cannot be read or\n"
    "holds no classifier, a missing backbone network.";

namespace {

// The backbone networks' files, for the one-line message of a missing one.
const std::vector<std::string> BackboneFiles = {"mobilenet.cnnmodel", "fastconvnet.cnnmodel",
    "resnet18scans.cnnmodel"};

// One class of the training set: the subfolder's own name without its path, and the images
// directly inside it.
struct CClassFolder {
    std::string Name;
    std::vector<fs::path> Images;
};

// The position in the returned list is the class number. Each entry has at least one image, and
// the list is never empty.
std::vector<CClassFolder> classFolders(const std::string& folder)
{
    std::error_code error;
    if(!fs::is_directory(folder, error)) {
        throw std::runtime_error("the training folder '" + folder + "' is not a folder");
    }
    std::vector<CClassFolder> classes;
    for(const fs::path& subfolder : ListFolder(folder, stderr).Folders) {
        CClassFolder found{subfolder.filename().string(), {}};
        CFolderListing listing;
        std::string reason;
        // A subfolder that cannot be listed is named on standard error and skipped; the training
        // goes on with the others.
        if(!TryListFolder(subfolder, found.Name + "/", stderr, listing, reason)) {
            std::fprintf(stderr, "skipped: %s: %s\n", found.Name.c_str(), reason.c_str());
            continue;
        }
        for(const fs::path& file : listing.Files) {
            if(HasImageExtension(file.string())) {
                found.Images.push_back(file);
            }
        }
        // A subfolder without images is dropped silently and takes no number: with images in "a"
        // and "c" but none in "b", "a" is class 0 and "c" is class 1.
        if(!found.Images.empty()) {
            classes.push_back(std::move(found));
        }
    }
    // Names compare as strings, character by character, so "10" comes before "2". Adding or
    // renaming a subfolder can shift the numbers of those after it, and a model trained earlier
    // keeps the old ones.
    std::sort(classes.begin(), classes.end(),
        [](const CClassFolder& a, const CClassFolder& b) { return a.Name < b.Name; });
    if(classes.empty()) {
        throw std::runtime_error("the training folder '" + folder + "' has no subfolder of images");
    }
    return classes;
}

} // namespace

CLI::App* AddTrainClassifierCommand(CLI::App& program, CTrainClassifierRequest& request)
{
    CLI::App* command =
        program.add_subcommand("train-classifier", "trains the image classifier on CNN features from a folder");
    command->add_option("FOLDER", request.Folder)->required();
    command->add_option("--out", request.OutputPath)->type_name("FILE")->required();
    // The check keeps the number within the range that TrainClassifier casts to the enumeration.
    // Its empty description leaves the range out of the generated help.
    command->add_option("--type", request.Type)->type_name("N")->check(CLI::Range(0, 2).description(""));
    command->add_option("--models", request.ModelsRoot)->type_name("DIR");
    return command;
}

CLI::App* AddClassifyCommand(CLI::App& program, CClassifyRequest& request)
{
    CLI::App* command = program.add_subcommand("classify", "classifies an image with a trained classifier");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--model", request.ModelPath)->type_name("FILE")->required();
    command->add_option("--models", request.ModelsRoot)->type_name("DIR");
    return command;
}

void TrainClassifier(const CTrainClassifierRequest& request, std::FILE* output)
{
    // Listed before any network or trainer is set up, so an unusable folder fails at once.
    const std::vector<CClassFolder> classes = classFolders(request.Folder);
    if(!request.ModelsRoot.empty()) {
        SearchModelsFirstIn(request.ModelsRoot);
    }
    const auto params = Create<Image::IImageClassifierWithCnnFeaturesTrainerParams>(
        Image::ImageClassifierWithCnnFeaturesTrainerParamsClassName);
    params->SetType(static_cast<Image::TCnnFeaturesClassifierType>(request.Type));
    const auto trainer =
        Create<Image::IImageClassifierWithCnnFeaturesTrainer>(Image::ImageClassifierWithCnnFeaturesTrainerClassName);
    BObj::CPtr<Image::IImageClassifierModelWithCnnFeatures> model;
    try {
        trainer->SetParams(params.Ptr());
        // The total over all classes is needed beforehand for the progress display, which counts
        // images through the whole set and not per class.
        std::size_t total = 0;
        for(const CClassFolder& folder : classes) {
            total += folder.Images.size();
        }
        CCountProgress progress("image", total);
        std::size_t index = 0;
        // c is both the place in the sorted list and the class number given to the trainer; the
        // lines printed at the end use the same index.
        for(std::size_t c = 0; c < classes.size(); ++c) {
            for(const fs::path& path : classes[c].Images) {
                progress.Step(index++, classes[c].Name + "/" + path.filename().string());
                // Each image is loaded just before it is added, and this function keeps no pointer
                // to it afterwards.
                trainer->AddImage(LoadImage(path.string()).Ptr(), static_cast<int>(c));
            }
        }
        Progress("training");
        model = trainer->Train();
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, BackboneFiles);
    }
    // Saved before anything is printed, so the class lines appear for a model that has been
    // written. The save is outside the try block, so that its file errors are not taken for a
    // missing network.
    SaveObjectFile(*model, request.OutputPath);
    for(std::size_t c = 0; c < classes.size(); ++c) {
        std::fprintf(output, "class %zu %s %zu\n", c, classes[c].Name.c_str(), classes[c].Images.size());
    }
}

// Loads the model and the image first and then runs the classifier, so a bad model file or image
// is reported by its own loader and not as a missing backbone network.
void ClassifyImage(const CClassifyRequest& request, std::FILE* output)
{
    if(!request.ModelsRoot.empty()) {
        SearchModelsFirstIn(request.ModelsRoot);
    }
    const auto model = LoadObjectFile<Image::IImageClassifierModelWithCnnFeatures>(request.ModelPath,
        "model of the classifier on CNN features");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const auto classifier =
        Create<Image::IImageClassifierWithCnnFeatures>(Image::ImageClassifierWithCnnFeaturesClassName);
    BObj::CArray<Image::CImageClassProbability> results;
    // Both calls are covered, since either may be the one that opens a backbone network.
    try {
        classifier->SetModel(model.Ptr());
        classifier->ClassifyImage(image.Ptr(), results);
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, BackboneFiles);
    }
    // The stable sort keeps equally probable classes in the order the classifier gave them: 0.2,
    // 0.6, 0.2 for classes 0, 1, 2 prints as 1, 0, 2.
    std::stable_sort(results.begin(), results.end(),
        [](const Image::CImageClassProbability& a, const Image::CImageClassProbability& b) {
            return a.Probability > b.Probability;
        });
    // Every class the classifier returned is printed, even one whose probability rounds to 0.0000.
    for(const Image::CImageClassProbability& result : results) {
        std::fprintf(output, "class %d %.4f\n", result.ClassId, result.Probability);
    }
}

} // namespace Host
