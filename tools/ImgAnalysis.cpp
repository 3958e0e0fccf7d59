// imganalysis: the host program. It loads the image-analysis module (and the
// image module beside it, when installed) the way a host of the toolkit does
// and drives it only by registered class names.
//
//     imganalysis classes              every class name registered in the process, one a line
//     imganalysis features IMAGE       the feature points of the image: their count and the first ones
//     imganalysis match IMAGE1 IMAGE2  the matches of two images' points and the verified transform
//     imganalysis detect-text IMAGE    the text objects found in the image, one a line
//     imganalysis detect-lines IMAGE   the text lines found in the image, one a line
//     imganalysis track-lines IMAGE    the text lines of the image: positions of their text objects
//     imganalysis build-vocabulary FOLDER OUT   visual vocabularies built from the folder's images
//     imganalysis duplicates FOLDER     the exact copies and near duplicates among the folder's images
//     imganalysis index FOLDER --index DIR  the folder's images kept in a page-layout or GIST index
//     imganalysis similar IMAGE --index DIR  the images of a kept index most similar to the image
//     imganalysis language-groups IMAGE  the language groups of a page image with their probabilities
//     imganalysis find-text IMAGE      the words on a photo of a scene, one a line, and its text size
//     imganalysis classify-page IMAGE  the source (photo, scan or digital) and the content type of an image
//     imganalysis quality IMAGE [--map FILE]  the page's quality verdict, and its block map as a PNG
//     imganalysis read-id IMAGE --model NAME  the fields of an identity document read with a trained model
//     imganalysis make-id-model DESCRIPTION --model NAME  an untrained document model from a YAML description
//     imganalysis train-id MARKUP_FOLDER --model NAME  a document model trained on marked-up images
//     imganalysis crop-document IMAGE  the documents found in the image, and their straightened crops
//     imganalysis form-points IMAGE    the crossings of a form's ruling lines
//     imganalysis build-document TEMPLATE SAMPLE... --out FILE  an official document's pattern
//     imganalysis find-document IMAGE --pattern FILE  the corners of the pattern's document in the image
//     imganalysis build-logo SAMPLE... --name NAME --out FILE  a logo pattern learned from samples
//     imganalysis find-logo IMAGE --pattern FILE...  the logos of stored patterns found in the image
//     imganalysis train-classifier FOLDER --out FILE  an image classifier trained on a folder of classes
//     imganalysis classify IMAGE --model FILE  the image's classes with their probabilities
//     imganalysis train-layout FOLDER --out FILE  a page-layout classifier trained on a folder of classes
//     imganalysis classify-layout IMAGE --pattern FILE  the page's layout classes with their confidences
//     imganalysis [COMMAND] --help     what the program or the command does
//
// The module's trace reaches standard error only with the global option
// --verbose (given before or after the command); standard error otherwise
// carries progress, "skipped:" lines and the one error line. The global
// option --memory-budget MIB sets the memory budget of the jobs that work on
// an image (2 GiB by default).
//
// A bad command line gives one line on standard error and the exit status 2;
// a failure (a bad image, a missing model) one line and the status 1.
#include "ModuleHost.h"
#include "HostObjects.h"
#include "DocumentCrop.h"
#include "DuplicateSearch.h"
#include "FeaturePoints.h"
#include "FormPoints.h"
#include "ImageIndexes.h"
#include "Interrupts.h"
#include "OfficialDocuments.h"
#include "IDReading.h"
#include "IDModelMaking.h"
#include "IDTraining.h"
#include "ImageClassification.h"
#include "ImageMatching.h"
#include "LineDetection.h"
#include "LineTracking.h"
#include "LogoSearch.h"
#include "LanguageGroups.h"
#include "PageClassification.h"
#include "PageLayouts.h"
#include "QualityAssessment.h"
#include "TextDetection.h"
#include "TextOnPhoto.h"
#include "Vocabulary.h"
#include "brioobj/Factory.h"
#include "brioobj/FileSystem.h"
#include "brioobj/MemoryBudget.h"
#include "brioobj/String.h"
#include "brioobj/Trace.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* ProgramName = "imganalysis";
constexpr const char16_t* AnalysisModuleFileName = u"libimageanalysis.so";

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// The largest memory budget taken, in MiB (a terabyte).
constexpr long long MaxMemoryBudgetMebibytes = 1LL << 20;

// Where the commands' summaries start in the program's help.
constexpr std::size_t SummaryColumn = 15;

// A command of the program: its parser (a subcommand, with its one-line
// summary as description), its usage line, its help and its run (the exit
// status), which reads what the parser filled in.
struct CCommand {
    CLI::App* Parser;
    const char* Usage;
    const char* Help;
    std::function<int()> Run;
};

using TCommands = std::vector<CCommand>;

// The status of a command whose results are written: a failure when they
// cannot all be.
int FlushOutput()
{
    return std::fflush(stdout) == 0 ? 0 : ExitFailure;
}

int ListClasses()
{
    for(const BObj::CUnicodeString& name : BObj::GetRegisteredClassNames()) {
        std::printf("%s\n", name.CreateString().Ptr());
    }
    return FlushOutput();
}

// One line: line ends inside a message become spaces.
std::string OneLine(std::string text)
{
    for(char& ch : text) {
        if(ch == '\n' || ch == '\r') {
            ch = ' ';
        }
    }
    return text;
}

int Fail(int status, const std::string& text)
{
    Host::EndProgressLine();
    std::fprintf(stderr, "%s: %s\n", ProgramName, OneLine(text).c_str());
    return status;
}

// The program's usage; each command's own is in its help.
std::string UsageText(const TCommands&)
{
    return std::string("usage: ") + ProgramName + " COMMAND [OPTIONS]; run '" + ProgramName +
           " --help' for the commands";
}

// The program's help: the usage and a summary line per command; a command's
// help: its usage and what it does.
class CHelpFormatter : public CLI::FormatterBase {
public:
    explicit CHelpFormatter(const TCommands& commands) : commands(commands) {}

    std::string make_help(const CLI::App* parser, std::string, CLI::AppFormatMode) const override
    {
        for(const CCommand& command : commands) {
            if(command.Parser == parser) {
                return std::string("usage: ") + ProgramName + " " + command.Usage + "\n" + command.Help + "\n";
            }
        }
        std::string text = std::string("usage: ") + ProgramName + " COMMAND [OPTIONS]\n";
        for(const CCommand& command : commands) {
            std::string name = "  " + command.Parser->get_name();
            name.resize(std::max<std::size_t>(name.size() + 1, SummaryColumn), ' ');
            text += name + command.Parser->get_description() + "\n";
        }
        return text + "  --verbose    (with any command) shows the module's trace on standard error\n" +
               "  --memory-budget MIB  (with any command) the memory in MiB a job on an image keeps within\n" +
               "               (2048 by default): a job reduces its image where it can, else refuses it\n" + "Run '" +
               ProgramName + " COMMAND --help' for a command's options.\n";
    }

private:
    const TCommands& commands;
};

// The sibling modules first (the analysis module creates their objects by
// name), then the analysis module; the set unloads them in reverse order.
void LoadModules(Host::CModuleSet& modules)
{
    const BObj::CUnicodeString folder = Host::ProgramFolder();
    Host::LoadSiblingModules(modules, folder);
    modules.Load(BObj::FileSystem::MergePath(folder, AnalysisModuleFileName));
}

// The command line's error as one line with the usage of the command it
// was for, or the program's usage.
int FailUsage(const CLI::ParseError& error, const CLI::App& program, const TCommands& commands)
{
    const std::vector<CLI::App*> given = program.get_subcommands();
    if(const std::vector<std::string> extra = program.remaining(); given.empty() && !extra.empty()) {
        // An unknown command, rather than the missing one.
        return Fail(ExitUsage, CLI::ExtrasError(extra).what() + std::string("; ") + UsageText(commands));
    }
    for(const CCommand& command : commands) {
        if(!given.empty() && command.Parser == given.front()) {
            return Fail(ExitUsage, std::string(error.what()) + "; usage: " + ProgramName + " " + command.Usage);
        }
    }
    return Fail(ExitUsage, std::string(error.what()) + "; " + UsageText(commands));
}

// Help asked for alone is printed; with more arguments it is a bad command
// line like any other.
int HelpOrFail(const CLI::App& program, const TCommands& commands)
{
    if(const std::vector<std::string> extra = program.remaining(true); !extra.empty()) {
        return FailUsage(CLI::ExtrasError(extra), program, commands);
    }
    std::printf("%s", program.help().c_str());
    return FlushOutput();
}

// The command's name: the first word of its usage.
std::string CommandName(const char* usage)
{
    const std::string text(usage);
    return text.substr(0, text.find(' '));
}

// How many of the arguments are the name.
int Occurrences(int argc, char** argv, const std::string& name)
{
    return static_cast<int>(std::count(argv + std::min(argc, 1), argv + argc, name));
}

// Parses the command line and runs its command. With `onlyNamed`, only the
// command whose name is one of the arguments gets its options (building
// every command's options is most of the program's own start); `parsed`
// then tells whether that settled the command line: not when no argument or
// more than one names a command, nor when the parser refuses the line or is
// asked for help (nothing is printed then, and the caller parses it again
// with every command).
int Run(int argc, char** argv, bool onlyNamed, bool& parsed)
{
    parsed = true;
    Host::CFeaturesRequest features;
    Host::CMatchRequest match;
    Host::CTextDetectionRequest textDetection;
    Host::CLineDetectionRequest lineDetection;
    Host::CTextDetectionRequest lineTracking;
    Host::CVocabularyRequest vocabulary;
    Host::CLanguageGroupsRequest languageGroups;
    Host::CDuplicatesRequest duplicates;
    Host::CIndexRequest imageIndex;
    Host::CSimilarRequest similar;
    Host::CTextOnPhotoRequest textOnPhoto;
    Host::CPageClassificationRequest pageClassification;
    Host::CQualityRequest quality;
    Host::CFormPointsRequest formPoints;
    Host::CBuildDocumentRequest buildDocument;
    Host::CFindDocumentRequest findDocument;
    Host::CIDReadingRequest idReading;
    Host::CIDModelMakingRequest idModelMaking;
    Host::CIDTrainingRequest idTraining;
    Host::CDocumentCropRequest documentCrop;
    Host::CBuildLogoRequest buildLogo;
    Host::CLogoSearchRequest logoSearch;
    Host::CTrainClassifierRequest trainClassifier;
    Host::CClassifyRequest classify;
    Host::CTrainLayoutRequest trainLayout;
    Host::CClassifyLayoutRequest classifyLayout;
    TCommands commands;
    CLI::App program("", ProgramName);
    program.formatter(std::make_shared<CHelpFormatter>(commands));
    program.require_subcommand(1);
    // --verbose is the program's own option; it may follow the command's.
    bool verbose = false;
    program.add_flag("--verbose", verbose);
    // --memory-budget too: the memory every job that works on an image keeps within.
    long long budgetMebibytes = static_cast<long long>(BObj::DefaultMemoryBudget >> 20);
    program.add_option("--memory-budget", budgetMebibytes)
        ->type_name("MIB")
        ->check(CLI::Range(1LL, MaxMemoryBudgetMebibytes).description(""));
    program.fallthrough();
    int namings = 0;
    auto add = [&](const char* usage, const char* help, const std::function<CLI::App*()>& addCommand,
                   std::function<int()> run) {
        if(onlyNamed) {
            const int occurrences = Occurrences(argc, argv, CommandName(usage));
            namings += occurrences;
            if(occurrences == 0) {
                return;
            }
        }
        commands.push_back({addCommand(), usage, help, std::move(run)});
    };
    add(
        "classes",
        "Prints every class name registered in the process, one a line.\n"
        "Errors (one line, status 1): a module that cannot be loaded.",
        [&] {
            return program.add_subcommand("classes", "prints every class name registered in the process, one a line");
        },
        &ListClasses);
    add(
        Host::FeaturesUsage, Host::FeaturesHelp, [&] { return Host::AddFeaturesCommand(program, features); },
        [&] {
            Host::PrintFeaturePoints(features, stdout);
            return FlushOutput();
        });
    add(
        Host::MatchUsage, Host::MatchHelp, [&] { return Host::AddMatchCommand(program, match); },
        [&] {
            Host::MatchImages(match, stdout);
            return FlushOutput();
        });
    add(
        Host::TextDetectionUsage, Host::TextDetectionHelp,
        [&] { return Host::AddTextDetectionCommand(program, textDetection); },
        [&] {
            Host::DetectText(textDetection, stdout);
            return FlushOutput();
        });
    add(
        Host::LineDetectionUsage, Host::LineDetectionHelp,
        [&] { return Host::AddLineDetectionCommand(program, lineDetection); },
        [&] {
            Host::DetectLines(lineDetection, stdout);
            return FlushOutput();
        });
    add(
        Host::LineTrackingUsage, Host::LineTrackingHelp,
        [&] { return Host::AddLineTrackingCommand(program, lineTracking); },
        [&] {
            Host::TrackLines(lineTracking, stdout);
            return FlushOutput();
        });
    add(
        Host::VocabularyUsage, Host::VocabularyHelp, [&] { return Host::AddVocabularyCommand(program, vocabulary); },
        [&] {
            Host::BuildVocabulary(vocabulary, stdout);
            return FlushOutput();
        });
    add(
        Host::LanguageGroupsUsage, Host::LanguageGroupsHelp,
        [&] { return Host::AddLanguageGroupsCommand(program, languageGroups); },
        [&] {
            Host::DetectLanguageGroups(languageGroups, stdout);
            return FlushOutput();
        });
    add(
        Host::DuplicatesUsage, Host::DuplicatesHelp, [&] { return Host::AddDuplicatesCommand(program, duplicates); },
        [&] {
            Host::FindDuplicates(duplicates, stdout);
            return FlushOutput();
        });
    add(
        Host::IndexUsage, Host::IndexHelp, [&] { return Host::AddIndexCommand(program, imageIndex); },
        [&] {
            Host::BuildImageIndex(imageIndex, stdout);
            return FlushOutput();
        });
    add(
        Host::SimilarUsage, Host::SimilarHelp, [&] { return Host::AddSimilarCommand(program, similar); },
        [&] {
            Host::FindSimilarImages(similar, stdout);
            return FlushOutput();
        });
    add(
        Host::TextOnPhotoUsage, Host::TextOnPhotoHelp,
        [&] { return Host::AddTextOnPhotoCommand(program, textOnPhoto); },
        [&] {
            Host::FindTextOnPhoto(textOnPhoto, stdout);
            return FlushOutput();
        });
    add(
        Host::PageClassificationUsage, Host::PageClassificationHelp,
        [&] { return Host::AddPageClassificationCommand(program, pageClassification); },
        [&] {
            Host::ClassifyPage(pageClassification, stdout);
            return FlushOutput();
        });
    add(
        Host::QualityUsage, Host::QualityHelp, [&] { return Host::AddQualityCommand(program, quality); },
        [&] {
            Host::AssessQuality(quality, stdout);
            return FlushOutput();
        });
    add(
        Host::FormPointsUsage, Host::FormPointsHelp, [&] { return Host::AddFormPointsCommand(program, formPoints); },
        [&] {
            Host::PrintFormPoints(formPoints, stdout);
            return FlushOutput();
        });
    add(
        Host::BuildDocumentUsage, Host::BuildDocumentHelp,
        [&] { return Host::AddBuildDocumentCommand(program, buildDocument); },
        [&] {
            Host::BuildDocumentPattern(buildDocument, stdout);
            return FlushOutput();
        });
    add(
        Host::FindDocumentUsage, Host::FindDocumentHelp,
        [&] { return Host::AddFindDocumentCommand(program, findDocument); },
        [&] {
            Host::FindDocument(findDocument, stdout);
            return FlushOutput();
        });
    add(
        Host::IDReadingUsage, Host::IDReadingHelp, [&] { return Host::AddIDReadingCommand(program, idReading); },
        [&] {
            Host::ReadIdentityDocument(idReading, stdout);
            return FlushOutput();
        });
    add(
        Host::IDModelMakingUsage, Host::IDModelMakingHelp,
        [&] { return Host::AddIDModelMakingCommand(program, idModelMaking); },
        [&] {
            Host::MakeIdentityDocumentModel(idModelMaking, stdout);
            return FlushOutput();
        });
    add(
        Host::IDTrainingUsage, Host::IDTrainingHelp, [&] { return Host::AddIDTrainingCommand(program, idTraining); },
        [&] {
            Host::TrainIdentityDocumentModel(idTraining, stdout);
            return FlushOutput();
        });
    add(
        Host::DocumentCropUsage, Host::DocumentCropHelp,
        [&] { return Host::AddDocumentCropCommand(program, documentCrop); },
        [&] {
            Host::CropDocument(documentCrop, stdout);
            return FlushOutput();
        });
    add(
        Host::BuildLogoUsage, Host::BuildLogoHelp, [&] { return Host::AddBuildLogoCommand(program, buildLogo); },
        [&] {
            Host::BuildLogoPattern(buildLogo, stdout);
            return FlushOutput();
        });
    add(
        Host::LogoSearchUsage, Host::LogoSearchHelp, [&] { return Host::AddLogoSearchCommand(program, logoSearch); },
        [&] {
            Host::FindLogos(logoSearch, stdout);
            return FlushOutput();
        });
    add(
        Host::TrainClassifierUsage, Host::TrainClassifierHelp,
        [&] { return Host::AddTrainClassifierCommand(program, trainClassifier); },
        [&] {
            Host::TrainClassifier(trainClassifier, stdout);
            return FlushOutput();
        });
    add(
        Host::ClassifyUsage, Host::ClassifyHelp, [&] { return Host::AddClassifyCommand(program, classify); },
        [&] {
            Host::ClassifyImage(classify, stdout);
            return FlushOutput();
        });
    add(
        Host::TrainLayoutUsage, Host::TrainLayoutHelp,
        [&] { return Host::AddTrainLayoutCommand(program, trainLayout); },
        [&] {
            Host::TrainLayout(trainLayout, stdout);
            return FlushOutput();
        });
    add(
        Host::ClassifyLayoutUsage, Host::ClassifyLayoutHelp,
        [&] { return Host::AddClassifyLayoutCommand(program, classifyLayout); },
        [&] {
            Host::ClassifyLayout(classifyLayout, stdout);
            return FlushOutput();
        });
    if(onlyNamed && namings != 1) {
        parsed = false;
        return ExitUsage;
    }
    try {
        program.parse(argc, argv);
    } catch(const CLI::ParseError& e) {
        if(onlyNamed) {
            parsed = false;
            return ExitUsage;
        }
        if(dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
           dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr) {
            return HelpOrFail(program, commands);
        }
        return FailUsage(e, program, commands);
    }
    BObj::SetMemoryBudget(static_cast<std::size_t>(budgetMebibytes) << 20);
    if(!verbose) {
        BObj::SetTraceSink([](const BObj::CUnicodeString&) {});
    }
    Host::CModuleSet modules;
    LoadModules(modules);
    // A failure raised inside a module is described while the module is
    // loaded: its text, its identifiers and its class live there.
    try {
        for(const CCommand& command : commands) {
            if(command.Parser->parsed()) {
                return command.Run();
            }
        }
        return ExitUsage;
    } catch(const std::exception& e) {
        return Fail(ExitFailure, e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    Host::StartInterruptCleanup();
    try {
        bool parsed = false;
        const int status = Run(argc, argv, true, parsed);
        return parsed ? status : Run(argc, argv, false, parsed);
    } catch(const std::exception& e) {
        return Fail(ExitFailure, e.what());
    } catch(...) {
        return Fail(ExitFailure, "unknown failure");
    }
}
