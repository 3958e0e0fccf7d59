/*
 * Runs the "crop-document" command: it parses the options, finds document outlines on one image,
 * prints their corners and, if asked, saves each document cut out. AddDocumentCropCommand binds
 * the options to a request, which CropDocument later carries out. FindDocuments picks one of three
 * crops by kind, and each gives its result as a CFound, so that printing and cutting are the same
 * for all of them. Failures travel as exceptions, and those of file access during the search are
 * first checked against the known model names.
 */
#include "DocumentCrop.h"
#include "HostObjects.h"
#include "iddocs/PassportCrop.h"
#include "iddocs/QuintavalIDCrop.h"
#include "image/Crops.h"
#include "image/ImageServices.h"
#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Host {

const char* const DocumentCropUsage =
    "crop-document IMAGE [--kind card|passport|multi] [--strict] [--models DIR] [--out DIR]";
const char* const DocumentCropHelp =
    "Finds the documents on the image (PNG, JPEG, BMP or TIFF) and prints one line per document:\n"
    "  quadrangle N X,Y X,Y X,Y X,Y   document N (from 1) and its four corners in the image\n"
    "or \"no document found\" (an answer, with the status 0) when there is none.\n"
    "  --kind card       one card: the image layer's generic crop, which always gives a page (the default)\n"
    "  --kind passport   the two pages of an open passport, upper page first (\"Image.Analysis.PassportCrop\"\n"
    "                    with its six-keypoint network \"Image.PassportCrop.6Points.cnnmodel\"); when the\n"
    "                    network's outline is no spread, the crop falls back to the image's upper and\n"
    "                    lower halves and both lines end in the word \"fallback\"\n"
    "  --strict          with --kind passport: fail (\"found no spread\") instead of the fallback\n"
    "  --kind multi      several cards laid out together, touching ones cut apart\n"
    "                    (\"QuintavalIDSegmentation.cnnmodel\", \"QuintavalIDCropLinesClassifier.imodel\")\n"
    "  --models DIR      a shared-files root searched first: the model files are looked up in\n"
    "                    DIR/Image.Patterns before the other folders\n"
    "  --out DIR         an existing folder: document N cut out upright is written there as crop-N.png\n"
    "Model files are looked up in the shared-files folders \"Image.Patterns\": under each root of\n"
    "IA_SHARED_FILES_PATH, then beside the module.\n"
    "Errors (one line, status 1): an image that cannot be read, a missing model file, an --out folder\n"
    "that does not exist, with --strict an image without a passport spread, a crop that cannot be\n"
    "written.";

namespace {

using TQuadrangle = Image::CQuadrangleCorners;

// What each kind of crop is reduced to. The order of Quadrangles sets the document numbers, both
// in the printed lines and in the crop file names.
struct CFound {
    std::vector<TQuadrangle> Quadrangles;
    // The passport crop's fallback: no spread, the image's halves instead.
    bool Fallback = false;
};

// The network files that the crops may ask for; a file error during the search is matched against
// these names to tell a missing model from other failures.
const std::vector<std::string> ModelFiles = {"Image.PassportCrop.6Points.cnnmodel",
                                             "QuintavalIDSegmentation.cnnmodel",
                                             "QuintavalIDCropLinesClassifier.imodel"};

// The page of the hypothesis with the corners.
BObj::CPtr<Image::IImage> CutQuadrangle(Image::IImage& image, const TQuadrangle& quadrangle)
{
    // Cutting needs a hypothesis object, but just the corners were kept from the search, so a new
    // one is filled with them. This lets the outlines of all three kinds be cut in the same way.
    const auto hypothesis = Create<Image::ICropHypothesis>(u"Image.CropHypothesis");
    for(int i = 0; i < 4; ++i) {
        hypothesis->SetCorner(i, quadrangle.Corners[i]);
    }
    return Create<Image::ICrop>(u"Image.Crop")->CutPage(&image, hypothesis.Ptr(), nullptr);
}

// One card, located as the identity-document reader locates card pages.
std::vector<TQuadrangle> CropCard(Image::IImage& image)
{
    const auto params = Create<Image::ICropParams>(u"Image.CropParams");
    params->SetFitCutToAspectRatio(true);
    params->SetCutMargin(0);
    params->SetMinAreaFraction(0);
    params->SetAspectRatio(1.585772508336421);
    params->SetEdgeLevels(3);
    // The parameters must be complete by this call, which does the search with them.
    const BObj::CPtr<Image::ICropHypothesis> hypothesis =
        Create<Image::ICrop>(u"Image.Crop")->FindHypothesis(&image, params.Ptr());
    TQuadrangle quadrangle;
    hypothesis->GetCorners(quadrangle.Corners);
    // The result is one quadrangle whatever the image shows, so this kind does not lead to "no
    // document found".
    return {quadrangle};
}

const char* const NoSpread = "the passport crop found no spread on the image";

// The keypoint crop answers an outline that is no spread with its fallback,
// whose two pages have confidence 0 (a found spread's pages have more).
CFound CropPassport(Image::IImage& image, bool strict)
{
    const auto crop = Create<Image::IPassportCrop>(u"Image.Analysis.PassportCrop");
    const BObj::CPtr<Image::IPassportCropHypothesis> spread = crop->Crop(&image, Image::PCM_Keypoints);
    // No hypothesis at all is a failure even without strict, as there are no halves to fall back
    // to.
    if(spread == nullptr) {
        throw std::runtime_error(NoSpread);
    }
    CFound found;
    found.Quadrangles.resize(2);
    // Starts true and is cleared by the first page with a confidence other than 0. Confidences 0
    // and 0.8 therefore count as a found spread, and two zeros as the fallback.
    found.Fallback = true;
    for(int page = 0; page < 2; ++page) {
        const BObj::CPtr<Image::ICropHypothesis> pageCrop = spread->GetPageCrop(page);
        pageCrop->GetCorners(found.Quadrangles[static_cast<std::size_t>(page)].Corners);
        found.Fallback = found.Fallback && pageCrop->GetConfidence() == 0.0;
    }
    // Without strict the halves are returned like found pages, with the flag telling them apart in
    // the output.
    if(found.Fallback && strict) {
        throw std::runtime_error(NoSpread);
    }
    return found;
}

// The source of the several-cards crop's internal error for an image whose
// segmentation holds no blob large enough for a card: no candidate line.
constexpr const char* NoCandidateLineSource = "QuintavalIDCropContext";

std::vector<TQuadrangle> CropSeveral(Image::IImage& image)
{
    // Unequal resolutions are a caller's fault the crop treats as an internal
    // error: it is told here as one line instead.
    const BObj::CPtr<Image::IImageInfo> info = image.GetInfo();
    // Checked before the crop is created, so that an internal error caught below is not caused by
    // unequal resolutions.
    if(info->GetHorizontalResolution() != info->GetVerticalResolution()) {
        throw std::runtime_error("the several-cards crop needs an image of equal horizontal and vertical resolutions, "
                                 "not " + std::to_string(info->GetHorizontalResolution()) + " and " +
                                 std::to_string(info->GetVerticalResolution()) + " dpi");
    }
    const auto crop = Create<Image::IQuintavalIDCrop>(u"Image.Analysis.QuintavalIDCrop");
    BObj::CArray<TQuadrangle> found;
    try {
        crop->Crop(&image, found);
    } catch(const BObj::CInternalError& e) {
        // An image without a card is an answer: no document.
        if(e.Source() != NoCandidateLineSource) {
            // Other internal errors are real failures and go on unchanged; swallowing them would
            // report a broken run as an image without documents.
            throw;
        }
        return {};
    }
    // Copied out of the module's array type into the vector that CFound holds.
    return std::vector<TQuadrangle>(found.begin(), found.end());
}

// Chooses the crop by the kind's text. Whatever is neither "passport" nor "multi" is treated as a
// card, so a new kind needs a branch here as well as an entry in the option's list of allowed
// values.
CFound FindDocuments(const CDocumentCropRequest& request, Image::IImage& image)
{
    Progress("looking for the documents");
    if(request.Kind == "passport") {
        return CropPassport(image, request.Strict);
    }
    if(request.Kind == "multi") {
        return CFound{CropSeveral(image), false};
    }
    return CFound{CropCard(image), false};
}

} // namespace

// The options and the callback keep references to the request, so it must outlive the parsing of
// the command line.
CLI::App* AddDocumentCropCommand(CLI::App& program, CDocumentCropRequest& request)
{
    CLI::App* command = program.add_subcommand(
        "crop-document", "finds the documents on an image (one card, a passport spread or several cards)");
    command->add_option("IMAGE", request.ImagePath)->required();
    command->add_option("--kind", request.Kind)
        ->type_name("card|passport|multi")
        ->check(CLI::IsMember({"card", "passport", "multi"}).description(""));
    command->add_flag("--strict", request.Strict);
    command->add_option("--models", request.ModelsRoot)->type_name("DIR");
    command->add_option("--out", request.OutFolder)->type_name("DIR");
    // The callback runs once the command's options are parsed, so the check holds whether --strict
    // stands before or after --kind.
    command->callback([&request] {
        if(request.Strict && request.Kind != "passport") {
            throw CLI::ValidationError("--strict", "goes with --kind passport only");
        }
    });
    return command;
}

// Carries the request out in a fixed order: folders first, then loading, searching, printing and
// last the cutting. The lines are printed before any crop is written, so a failure while saving
// comes after the complete list of quadrangles.
void CropDocument(const CDocumentCropRequest& request, std::FILE* output)
{
    if(!request.ModelsRoot.empty()) {
        // Has to come before the search, where the crops that need the model files are created.
        SearchModelsFirstIn(request.ModelsRoot);
    }
    if(!request.OutFolder.empty()) {
        // Checked ahead of the loading and the search, so that a wrong folder fails before that
        // work is done and before a line is printed.
        CheckOutputFolder(request.OutFolder, "the output folder");
    }
    Progress("loading the image");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    CFound found;
    // Covers the search alone: a file error from loading the image has nothing to do with models
    // and passes by. The handler does not return, so found is filled whenever the code below is
    // reached.
    try {
        found = FindDocuments(request, *image);
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, ModelFiles);
    }
    const std::vector<TQuadrangle>& quadrangles = found.Quadrangles;
    // Just the several-cards crop can give an empty list. Both loops below then do nothing, and
    // the run ends normally.
    if(quadrangles.empty()) {
        std::fprintf(output, "no document found\n");
    }
    for(std::size_t i = 0; i < quadrangles.size(); ++i) {
        std::fprintf(output, "quadrangle %zu", i + 1);
        for(const BObj::CPoint& corner : quadrangles[i].Corners) {
            std::fprintf(output, " %d,%d", corner.x, corner.y);
        }
        // The flag belongs to the whole result, so both passport lines get the word or neither
        // does.
        std::fprintf(output, found.Fallback ? " fallback\n" : "\n");
    }
    if(request.OutFolder.empty()) {
        return;
    }
    Progress("writing the crops");
    // Cuts from the same loaded image that was searched, as the corners are in its coordinates.
    // The number in the name matches the printed one: "quadrangle 2" is saved as crop-2.png.
    // Fallback halves are cut and saved too.
    for(std::size_t i = 0; i < quadrangles.size(); ++i) {
        const BObj::CPtr<Image::IImage> crop = CutQuadrangle(*image, quadrangles[i]);
        SaveImageFile(*crop, std::filesystem::path(request.OutFolder) / ("crop-" + std::to_string(i + 1) + ".png"));
    }
}

} // namespace Host
