// imganalysis: the host program. It loads the image-analysis module (and the
// image module beside it, when installed) the way a host of the toolkit does
// and drives it only by registered class names.
//
//     imganalysis classes              every class name registered in the process, one a line
//     imganalysis features IMAGE       the feature points of the image: their count and the first ones
//     imganalysis detect-text IMAGE    the text objects found in the image, one a line
//     imganalysis [COMMAND] --help     what the program or the command does
//
// A bad command line gives one line on standard error and the exit status 2;
// a failure (a bad image, a missing model) one line and the status 1.
#include "ModuleHost.h"
#include "FeaturePoints.h"
#include "TextDetection.h"
#include "brioobj/Factory.h"
#include "brioobj/FileSystem.h"
#include "brioobj/String.h"
#include <cstdio>
#include <exception>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* ProgramName = "imganalysis";
constexpr const char16_t* AnalysisModuleFileName = u"libimageanalysis.so";

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

using TArguments = std::vector<std::string>;

// A command: its usage line, its one-line summary, its help, its check of
// the arguments (an error text, empty when they are right) and its run.
struct CCommand {
    const char* Name;
    const char* Usage;
    const char* Summary;
    const char* Help;
    std::string (*Check)(const TArguments& arguments);
    int (*Run)(const TArguments& arguments);
};

std::string CheckNoArguments(const TArguments& arguments)
{
    return arguments.empty() ? std::string() : "wrong arguments";
}

int ListClasses(const TArguments&)
{
    for(const BObj::CUnicodeString& name : BObj::GetRegisteredClassNames()) {
        std::printf("%s\n", name.CreateString().Ptr());
    }
    return std::fflush(stdout) == 0 ? 0 : ExitFailure;
}

std::string CheckFeatures(const TArguments& arguments)
{
    Host::CFeaturesRequest request;
    return Host::ParseFeaturesRequest(arguments, request);
}

int Features(const TArguments& arguments)
{
    Host::CFeaturesRequest request;
    Host::ParseFeaturesRequest(arguments, request);
    Host::PrintFeaturePoints(request, stdout);
    return std::fflush(stdout) == 0 ? 0 : ExitFailure;
}

std::string CheckDetectText(const TArguments& arguments)
{
    Host::CTextDetectionRequest request;
    return Host::ParseTextDetectionRequest(arguments, request);
}

int DetectText(const TArguments& arguments)
{
    Host::CTextDetectionRequest request;
    Host::ParseTextDetectionRequest(arguments, request);
    Host::DetectText(request, stdout);
    return std::fflush(stdout) == 0 ? 0 : ExitFailure;
}

const CCommand Commands[] = {
    {"classes", "classes", "prints every class name registered in the process, one a line",
        "Prints every class name registered in the process, one a line.", &CheckNoArguments, &ListClasses},
    {"features", Host::FeaturesUsage, "finds the feature points of an image and prints their count and the first ones",
        Host::FeaturesHelp, &CheckFeatures, &Features},
    {"detect-text", Host::TextDetectionUsage, "finds text in an image and prints one detected object a line",
        Host::TextDetectionHelp, &CheckDetectText, &DetectText},
};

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
    std::fprintf(stderr, "%s: %s\n", ProgramName, OneLine(text).c_str());
    return status;
}

std::string UsageText()
{
    std::string text = "usage:";
    for(const CCommand& command : Commands) {
        text += std::string(" ") + ProgramName + " " + command.Usage;
        if(&command != &Commands[std::size(Commands) - 1]) {
            text += " |";
        }
    }
    return text;
}

const CCommand* FindCommand(const std::string& name)
{
    for(const CCommand& command : Commands) {
        if(name == command.Name) {
            return &command;
        }
    }
    return nullptr;
}

// The sibling modules first (the analysis module creates their objects by
// name), then the analysis module; the set unloads them in reverse order.
void LoadModules(Host::CModuleSet& modules)
{
    const BObj::CUnicodeString folder = Host::ProgramFolder();
    Host::LoadSiblingModules(modules, folder);
    modules.Load(BObj::FileSystem::MergePath(folder, AnalysisModuleFileName));
}

bool IsHelp(const std::string& argument)
{
    return argument == "--help" || argument == "-h";
}

int PrintHelp(const CCommand* command)
{
    if(command == nullptr) {
        std::printf("%s\n", UsageText().c_str());
        for(const CCommand& each : Commands) {
            std::printf("  %-12s %s\n", each.Name, each.Summary);
        }
        std::printf("Run '%s COMMAND --help' for a command's options.\n", ProgramName);
    } else {
        std::printf("usage: %s %s\n%s\n", ProgramName, command->Usage, command->Help);
    }
    return std::fflush(stdout) == 0 ? 0 : ExitFailure;
}

int Run(const TArguments& arguments)
{
    if(arguments.empty()) {
        return Fail(ExitUsage, "no command; " + UsageText());
    }
    if(arguments.size() == 1 && IsHelp(arguments.front())) {
        return PrintHelp(nullptr);
    }
    const CCommand* command = FindCommand(arguments.front());
    if(command == nullptr) {
        return Fail(ExitUsage, "unknown command '" + arguments.front() + "'; " + UsageText());
    }
    const TArguments commandArguments(arguments.begin() + 1, arguments.end());
    if(commandArguments.size() == 1 && IsHelp(commandArguments.front())) {
        return PrintHelp(command);
    }
    if(const std::string error = command->Check(commandArguments); !error.empty()) {
        return Fail(ExitUsage, error + "; usage: " + ProgramName + " " + command->Usage);
    }
    Host::CModuleSet modules;
    LoadModules(modules);
    // A failure raised inside a module is described while the module is
    // loaded: its text, its identifiers and its class live there.
    try {
        return command->Run(commandArguments);
    } catch(const std::exception& e) {
        return Fail(ExitFailure, e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(TArguments(argv + 1, argv + argc));
    } catch(const std::exception& e) {
        return Fail(ExitFailure, e.what());
    } catch(...) {
        return Fail(ExitFailure, "unknown failure");
    }
}
