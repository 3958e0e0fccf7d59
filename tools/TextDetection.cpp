/*
 * Turns the options of one command into a request, builds a detector from it and prints what the
 * detector finds. The image is loaded first because the detector is built for its size. DetectText
 * only prints; loading is done by the DetectTextObjects overload that takes a request, and
 * building and detecting by the overload that takes a loaded image. The parser writes straight
 * into the request, so the request must outlive parsing.
 */
#include "TextDetection.h"
#include "HostObjects.h"
#include "textdetect/TextDetectorBuilder.h"
#include "brioobj/Factory.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <limits>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace Host {

const char* const TextDetectionUsage = "detect-text IMAGE [--detector fast|craft] [--text-height PIXELS]";
const char* const TextDetectionHelp =
    "Finds text in the image (PNG, JPEG, BMP or TIFF) and prints one detected object a line:\n"
    "its kind (CRAFT or FAST), the four corners of its quadrangle in the image's pixels as x,y\n"
    "(top-left, top-right, bottom-right, bottom-left for an upright box) and its confidence.\n"
    "  --detector fast|craft   the FAST text detector (the default) or the CRAFT detector\n"
    "  --text-height PIXELS    the height of the text in the image, when known (at least 1)\n"
    "The networks \"Image.FASTTextDetector.cnnmodel\" and \"CRAFTdistilated.cnnmodel\" are looked up in\n"
    "the shared-files folders \"Image.Patterns\": under each root of IA_SHARED_FILES_PATH, then beside\n"
    "the module.\n"
    "Errors (one line, status 1): an image that cannot be read, a missing network file.";

namespace {

// Handed to RethrowWithModelName when a file failure stops the detector. The help text above names
// the same two files, so a renamed network has to change in both places.
const std::vector<std::string> ModelFiles = {"CRAFTdistilated.cnnmodel", "Image.FASTTextDetector.cnnmodel"};

// The kind named by the object's registered class: "CRAFT" for
// "Image.Analysis.CRAFTTextObject".
std::string KindOf(const Image::IDetectedObject& object)
{
    std::string name = BObj::Utf16ToUtf8(BObj::GetRegisteredClassName(typeid(object)).Str());
    const std::string prefix = "Image.Analysis.";
    const std::string suffix = "TextObject";
    if(name.rfind(prefix, 0) == 0) {
        name.erase(0, prefix.size());
    }
    // The strict size test keeps the kind from becoming empty: "CRAFTTextObject" (15 characters)
    // loses its last 10 and gives "CRAFT", while a bare "TextObject" would be printed whole.
    if(name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.erase(name.size() - suffix.size());
    }
    return name;
}

BObj::CPtr<Image::ITextDetector> BuildDetector(const CTextDetectionRequest& request, const BObj::CSize& imageSize)
{
    const auto builder = BObj::CreateObject<Image::ITextDetectorBuilder>(Image::TextDetectorBuilderClassName);
    if(builder == nullptr) {
        throw std::runtime_error("the module has no text detector builder");
    }
    builder->SetImageSize(imageSize);
    // A height left out on the command line arrives here as -1, the request's default.
    builder->SetTextHeight(request.TextHeight);
    builder->SetDetectorKind(request.DetectorKind);
    return builder->Build();
}

void PrintObject(std::FILE* output, const Image::IDetectedObject& object)
{
    const Zentrope::Geometry::CPolygon quadrangle = object.GetQuadrangle();
    std::fprintf(output, "%s", KindOf(object).c_str());
    // Each corner brings its own leading space, so a FAST box with confidence 0.98768 reads "FAST
    // 10,20 110,20 110,50 10,50 0.9877".
    for(int i = 0; i < quadrangle.GetCount(); ++i) {
        std::fprintf(output, " %d,%d", quadrangle.GetPoint(i).x, quadrangle.GetPoint(i).y);
    }
    std::fprintf(output, " %.4f\n", object.GetConfidence());
}

} // namespace

CLI::App* AddTextDetectionCommand(CLI::App& program, CTextDetectionRequest& request)
{
    CLI::App* command =
        program.add_subcommand("detect-text", "finds text in an image and prints one detected object a line");
    // The options' help is the command's help text; the checks' own
    // descriptions stay out of the type names their errors show.
    command->add_option("IMAGE", request.ImagePath)->required();
    // Runs only when --detector is given; otherwise the request keeps its default. The check below
    // refuses other names before this is called, so "fast" is the one name that reaches the second
    // choice.
    const auto setDetector = [&request](const std::string& name) {
        request.DetectorKind = name == "craft" ? Image::CRAFTDetectorKind : Image::FASTDetectorKind;
    };
    command->add_option_function<std::string>("--detector", setDetector)
        ->type_name("fast|craft")
        ->check(CLI::IsMember({"fast", "craft"}).description(""));
    // The range starts at 1, so the -1 of an unknown height can come only from the default.
    command->add_option("--text-height", request.TextHeight)
        ->type_name("PIXELS")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()).description(""));
    return command;
}

void DetectText(const CTextDetectionRequest& request, std::FILE* output)
{
    const BObj::CPtr<Image::IDetectedObjects> objects = DetectTextObjects(request);
    for(int i = 0; i < objects->GetSize(); ++i) {
        // An empty slot gives no line, so there may be fewer lines than GetSize() says.
        if(const Image::IDetectedObject* object = objects->GetAt(i); object != nullptr) {
            PrintObject(output, *object);
        }
    }
}

BObj::CPtr<Image::IDetectedObjects> DetectTextObjects(const CTextDetectionRequest& request)
{
    Progress("loading the image");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    return DetectTextObjects(*image, request);
}

BObj::CPtr<Image::IDetectedObjects> DetectTextObjects(Image::IImage& image, const CTextDetectionRequest& request)
{
    // Building and detecting share one handler, so a file failure in either is reported with the
    // model names. The image is already loaded by then: a file failure while loading it does not
    // pass through here and is not blamed on a network.
    try {
        Progress("loading the network");
        const BObj::CPtr<Image::ITextDetector> detector = BuildDetector(request, SizeOf(image));
        Progress("detecting text");
        return detector->Detect(&image);
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, ModelFiles);
    }
}

} // namespace Host
