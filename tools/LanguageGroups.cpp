/*
 * Adds the "language-groups" command, whose parsed path lands in a request, and runs that request.
 * DetectLanguageGroups loads the image, passes it to a detector created by its registered name and
 * prints the groups of the result. Failures of the detector's files and its internal errors are
 * turned into messages that name the networks or the page.
 */
#include "LanguageGroups.h"
#include "HostObjects.h"
#include "pageclass/LanguageGroupDetector.h"
#include <CLI/CLI.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace Host {

const char* const LanguageGroupsUsage = "language-groups IMAGE";
const char* const LanguageGroupsHelp =
    "Tells the writing systems (language groups) of the page image (PNG, JPEG, BMP or TIFF) and\n"
    "prints one group found a line: its name and its probability; \"not detected\" when the image\n"
    "is below 64 pixels in width or height or gave no patch to classify.\n"
    "The networks \"Image.PatchLanguageGroupsClassifier.cnnmodel\" and\n"
    "\"Image.LanguageGroupPostProcessor.cnnmodel\" are looked up in the shared-files folders\n"
    "\"Image.Patterns\": under each root of IA_SHARED_FILES_PATH, then beside the module.\n"
    "Errors (one line, status 1): an image that cannot be read or is too large for the networks, a\n"
    "missing network file.";

namespace {

// Handed to RethrowWithModelName when a file error comes out of the detection.
const std::vector<std::string> ModelFiles = {"Image.PatchLanguageGroupsClassifier.cnnmodel",
                                             "Image.LanguageGroupPostProcessor.cnnmodel"};

} // namespace

CLI::App* AddLanguageGroupsCommand(CLI::App& program, CLanguageGroupsRequest& request)
{
    CLI::App* command =
        program.add_subcommand("language-groups", "tells the language groups of a page image with their probabilities");
    // The option keeps a reference to the request and fills it during parsing, so the request must
    // outlive the parse.
    command->add_option("IMAGE", request.ImagePath)->required();
    return command;
}

void DetectLanguageGroups(const CLanguageGroupsRequest& request, std::FILE* output)
{
    using namespace Image::LanguageGroup;
    Progress("loading the image");
    const BObj::CPtr<Image::IImage> image = LoadImage(request.ImagePath);
    const BObj::CPtr<IDetector> detector = Create<IDetector>(DetectorClassName);
    // The image is loaded before this block, so a file error of the image itself is not reported
    // as one of the network files.
    try {
        Progress("detecting the language groups");
        const std::optional<CDetectionResult> result = detector->Detect(image.Ptr(), CLanguageGroupSet());
        if(!result.has_value()) {
            std::fprintf(output, "not detected\n");
            return;
        }
        // The number of a group is also its index in Probabilities. Groups print in that order,
        // not by probability, and a result with an empty set prints nothing.
        for(int i = 0; i < LanguageGroupsCount; ++i) {
            const TLanguageGroup group = static_cast<TLanguageGroup>(i);
            if(result->Groups.Has(group)) {
                // Four decimals: a probability of 0.5 prints as "0.5000".
                std::fprintf(output, "%s %.4f\n", LanguageGroupName(group), result->Probabilities[i]);
            }
        }
    } catch(const BObj::CFileException& e) {
        RethrowWithModelName(e, ModelFiles);
    } catch(const BObj::CInternalError& e) {
        // The networks take feature maps as large as the page's patch grid;
        // one whose layers cannot read them fails inside the module.
        const BObj::CSize size = SizeOf(*image);
        // SizeOf reads the loaded image again, so the message can give the page's width and height
        // next to the place of the failure.
        throw std::runtime_error("the language-group networks cannot classify the page '" + request.ImagePath +
                                 "' of " + std::to_string(size.cx) + " x " + std::to_string(size.cy) +
                                 " pixels (they fail in " + e.Source() + ", line " + std::to_string(e.Line()) + ")");
    }
}

} // namespace Host
