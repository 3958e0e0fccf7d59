/*
 * Puts one image through three classifiers and prints one line for each: its source, its content
 * type and the writing system of its text. The command-line half only ties the arguments to a
 * request; ClassifyPage later takes that request, loads the image, creates the classifiers by name
 * and runs them in turn. Each result then goes to its own printing helper, which checks the value
 * before using it as a name. Printing starts after the last classifier has returned, so one that
 * throws leaves the output untouched.
 */
#include "PageClassification.h"
#include "HostObjects.h"
#include "TextDetection.h"
#include "pageclass/ImageContentClassifier.h"
#include "pageclass/ImageSourceClassifier.h"
#include "pageclass/WritingTypeClassifier.h"
#include <CLI/CLI.hpp>
#include <stdexcept>
#include <vector>

namespace Host {

const char* const PageClassificationUsage = "classify-page IMAGE [--models DIR]";
const char* const PageClassificationHelp =
    "Tells the source of the image (PNG, JPEG, BMP or TIFF), what kind of document it shows and the\n"
    "writing system of its text, and prints three lines:\n"
    "  source NAME SCORE [exif]   Photo, Scan, Digital (a rendered page or screenshot) or Undefined,\n"
    "                             with the deciding judge's probability; \"exif\" when the file's EXIF\n"
    "                             data decided\n"
    "  type NAME SCORE            the content type (A4, Book, ID, Passport, Receipt, ... or Unknown)\n"
    "                             with its share; \"Trash -\" for an image below 108 pixels in a side\n"
    "  writing NAME               the writing system of the text the FAST detector finds (Arabic,\n"
    "                             CyrillicGreekLatin, ChinaJapanese, ... or Unknown below five votes)\n"
    "  --models DIR   a shared-files root searched first: the model files are looked up in\n"
    "                 DIR/Image.Patterns before the other folders\n"
    "The models \"Image.PhotoScanExifClassifier.imodel\", the three EXIF encoders\n"
    "\"Image.PhotoScanExifEncoder*.encoder\", \"ImagePhotoScanClassifier.cnnmodel\",\n"
    "\"Image.DigitalClassifier.imodel\", \"Image.ImageContentClassifier.cnnmodel\",\n"
    "\"Image.FASTTextDetector.cnnmodel\" and \"Image.WritingTypeClassifier.cnnmodel\" are looked up in the\n"
    "shared-files folders \"Image.Patterns\": under each root of IA_SHARED_FILES_PATH, then beside the module.\n"
    "Errors (one line, status 1): an image that cannot be read, a missing model file.";

namespace {

// Handed to RethrowWithModelName when a classifier fails on a file. The text detector's network,
// which the help text also lists, is left out because the detector's failures carry its name
// already.
const std::vector<std::string> ModelFiles = {"Image.PhotoScanExifEncoderFileSource.encoder",
                                             "Image.PhotoScanExifEncoderSceneType.encoder",
                                             "Image.PhotoScanExifEncoderMakeModel.encoder",
                                             "Image.PhotoScanExifClassifier.imodel",
                                             "ImagePhotoScanClassifier.cnnmodel",
                                             "Image.DigitalClassifier.imodel",
                                             "Image.ImageContentClassifier.cnnmodel",
                                             "Image.WritingTypeClassifier.cnnmodel"};

// Indexed directly by the content type, so the order must follow the enumerators: value 1 prints
// "A4" and value 8 "Trash". A name too many does not compile, but a name too few leaves a null
// pointer at the end.
const char* const ContentTypeNames[Image::ImageType::ImageTypesCount] = {
    "Quintaval", "A4",      "Book",  "BusinessCard", "PlasticCard",     "ID",
    "Passport",  "Receipt", "Trash", "BankCard",     "PassportOnePage", "Unknown"};

void PrintSource(std::FILE* output, const Image::CImageSourceClassificationResult& result)
{
    const char* name = Image::ImageSourceName(result.Source);
    // The test has to come before the printing, because a null pointer for %s is undefined
    // behaviour.
    if(name == nullptr) {
        throw std::runtime_error("the source classifier gave no source");
    }
    // A confidence of 0.98765 from EXIF data gives "source Photo 0.9877 exif". The blank belongs
    // to the optional word, so the line has no trailing blank without it.
    std::fprintf(output, "source %s %.4f%s\n", name, static_cast<double>(result.Confidence),
                 result.IsExifBased ? " exif" : "");
}

void PrintContentType(std::FILE* output, const Image::ImageType::CContentClassificationDetails& details)
{
    // Both bounds guard the table lookups below; the last valid value is ImageTypesCount - 1.
    if(details.Type < 0 || details.Type >= Image::ImageType::ImageTypesCount) {
        throw std::runtime_error("the content classifier gave no type");
    }
    // A negative probability means that there is no share to show. The dash keeps the line at
    // three fields, while a share of exactly 0 still prints as 0.0000.
    if(details.Probability < 0) {
        std::fprintf(output, "type %s -\n", ContentTypeNames[details.Type]);
        return;
    }
    std::fprintf(output, "type %s %.4f\n", ContentTypeNames[details.Type], static_cast<double>(details.Probability));
}

void PrintWritingType(std::FILE* output, Image::TWritingType type)
{
    // The lower bound matters as much as the upper one: the cast to std::size_t below would turn
    // -1 into a huge index.
    if(type < 0 || type >= Image::WritingTypesCount) {
        throw std::runtime_error("the writing type classifier gave no type");
    }
    std::fprintf(output, "writing %s\n", Image::WritingTypeNames[static_cast<std::size_t>(type)]);
}

} // namespace

CLI::App* AddPageClassificationCommand(CLI::App& program, CPageClassificationRequest& request)
{
    CLI::App* command = program.add_subcommand(
        "classify-page", "tells the source (photo, scan or digital) and the content type of an image");
    // CLI11 keeps a reference to the field and fills it during parsing, so the request must
    // outlive the program object's parse.
    command->add_option("IMAGE", request.ImagePath)->required();
    // Not required: without the option ModelsRoot stays empty and ClassifyPage leaves the search
    // order alone.
    command->add_option("--models", request.ModelsRoot)->type_name("DIR");
    return command;
}

void ClassifyPage(const CPageClassificationRequest& request, std::FILE* output)
{
    // Done before the classifiers are created and run, so that the extra root is already in place
    // when they look for their model files.
    if(!request.ModelsRoot.empty()) {
        SearchModelsFirstIn(request.ModelsRoot);
    }
    Progress("loading the image");
    // Loaded outside the try block, so a failure to read the image is not reported as a failure of
    // a model file.
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const auto source = Create<Image::IImageSourceClassifier>(Image::ImageSourceClassifierClassName);
    const auto content =
        Create<Image::ImageType::IDebugContentClassifier>(Image::ImageType::ContentClassifierClassName);
    const auto writing = Create<Image::IWritingTypeClassifier>(Image::WritingTypeClassifierClassName);
    try {
        Progress("classifying the source");
        const Image::CImageSourceClassificationResult sourceResult = source->Classify(image.Ptr(), false);
        Progress("classifying the content");
        const Image::ImageType::CContentClassificationDetails details =
            content->ClassifyWithDetails(image.Ptr(), nullptr);
        // The text detector's own failures already name its network.
        const BObj::CPtr<Image::IDetectedObjects> objects = DetectTextObjects(*image, CTextDetectionRequest{});
        Progress("classifying the writing");
        // Needs both the image and the objects found in it by the detector just above, so
        // detection has to come first. No writing system is ruled out beforehand.
        const Image::TWritingType writingType =
            writing->ClassifyTextObjects(image.Ptr(), objects.Ptr(), Image::CWritingTypeSet::AllWritingSystems());
        PrintSource(output, sourceResult);
        PrintContentType(output, details);
        PrintWritingType(output, writingType);
    } catch(const BObj::CFileException& e) {
        // Only file exceptions are handled here; the std::runtime_error of a printing helper goes
        // straight to the caller.
        RethrowWithModelName(e, ModelFiles);
    }
}

} // namespace Host
