/*
 * Builds two visual vocabularies from a folder of images, one from the central points of TARF
 * features and one from their neighbours. Each image is loaded, its distinct points are described,
 * and the descriptors go to two generators that collect them over the whole run. Only after the
 * last image are the totals checked, the words generated and both files saved. The generators work
 * in a temporary folder that lives as long as the run. The two vocabularies take the same path and
 * differ in the values set up in BuildVocabulary.
 */
#include "Vocabulary.h"
#include "HostObjects.h"
#include "SafeFiles.h"
#include "features/TARFFeaturesExtractor.h"
#include "retrieval/VisualWordsGenerator.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/UnicodeString.h"
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace Host {

const char* const VocabularyUsage = "build-vocabulary FOLDER OUT [--central-words N] [--neighbour-words N]";
const char* const VocabularyHelp =
    "Builds the visual vocabularies of the duplicate search from the images (PNG, JPEG, BMP or TIFF)\n"
    "in FOLDER: the SIFT descriptors of the TARF features' central points and the BRISK descriptors\n"
    "of their neighbours are clustered into visual words, and OUT (made when missing) receives\n"
    "\"clusters.sift.256.1.icp\" and \"clusters.brisk.128.1.icp\". It prints one line per file: its path\n"
    "and its word count; progress goes to standard error. Words of fewer than 11 descriptors are\n"
    "dropped, so a vocabulary has at most the words asked. The module uses the files when OUT is the\n"
    "folder \"Image.Patterns\" of a root in IA_SHARED_FILES_PATH.\n"
    "  --central-words N     the words of the central points' vocabulary (256 by default, 2 to 1024)\n"
    "  --neighbour-words N   the words of the neighbours' vocabulary (128 by default, 2 to 1024)\n"
    "Errors (one line, status 1): a folder without readable images, an image that cannot be read, too\n"
    "few points for the words asked, vocabulary files that cannot be written (both are left as they\n"
    "were).";

namespace {

namespace fs = std::filesystem;

using BObj::CArray;
using BObj::CPtr;

// The words of a vocabulary index 10 bits of a TARF hash key.
constexpr int MaxWords = 1024;
// A word keeps more descriptors than this (the generator's minimum cluster
// size), so `words` of them need more than 10 * words descriptors at least.
constexpr int MinDescriptorsPerWord = 10;
// MakePattern writes "TARF kind 0" into the description as plain text, so a change here has to be
// made there as well.
constexpr int DetectorKind = 0;

// The folder's image files, by name; entries that cannot be used are
// skipped with a line on standard error.
std::vector<fs::path> ImageFiles(const std::string& folder)
{
    // With an error code, a path that is missing or cannot be examined counts as no folder and
    // gets the message below instead of a filesystem exception.
    std::error_code error;
    if(!fs::is_directory(folder, error)) {
        throw std::runtime_error("'" + folder + "' is not a folder");
    }
    std::vector<fs::path> files;
    // The listing is sorted by path, so the images keep the same order, and with it the same ids,
    // from run to run while the folder is unchanged.
    for(const fs::path& file : ListFolder(folder, stderr).Files) {
        // Files with another extension are left out without a message.
        if(HasImageExtension(file.string())) {
            files.push_back(file);
        }
    }
    if(files.empty()) {
        throw std::runtime_error("no images (PNG, JPEG, BMP or TIFF) in '" + folder + "'");
    }
    return files;
}

// A working folder for the generators' chunk files, removed with the object.
class CWorkingFolder {
public:
    CWorkingFolder()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
        // same string then holds the real name.
        std::string pattern = (fs::temp_directory_path() / "imganalysis-vocabulary-XXXXXX").string();
        if(mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a working folder in " + fs::temp_directory_path().string());
        }
        // Set only after the folder exists. When the constructor throws, the destructor does not
        // run, so nothing is removed.
        path = pattern;
    }
    ~CWorkingFolder()
    {
        // Removal errors are dropped: a destructor that runs while another exception is on its way
        // must not throw.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    CWorkingFolder(const CWorkingFolder&) = delete;
    CWorkingFolder& operator=(const CWorkingFolder&) = delete;

    const fs::path& Path() const { return path; }

private:
    fs::path path;
};

// Sends the generator's messages to standard error, which keeps the output to the result lines.
class CProgressLog : public Image::ILogWriter {
public:
    void Write(const BObj::CUnicodeString& text) override { std::fputs(text.CreateString().Ptr(), stderr); }
};

// One vocabulary: its generator, the descriptors it received and its file.
struct CVocabulary {
    // The plural name used in messages and in the pattern's description, such as "central points".
    const char* Points;
    const char16_t* FileName;
    const char16_t* Version;
    // The number of words asked for; the number kept can be lower.
    int Words;
    CPtr<Image::IVisualWordsGenerator> Generator;
    // The total over all images so far, without the points that had no descriptor.
    long long Descriptors = 0;
};

// The descriptors of the distinct central points and neighbours of the
// image's TARF features, to the two generators.
void DescribeImage(Image::IImage* image, int imageId, CVocabulary& central, CVocabulary& neighbours, int& centralCount,
                   int& neighbourCount)
{
    const auto params = Create<Image::ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    params->SetDetectorKind(DetectorKind);
    const auto extractor = Create<Image::ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    extractor->SetImage(image);
    CArray<CTARFFeature> features;
    extractor->Extract(params.Ptr(), features);
    // Features share points, so the maps are keyed by point index and emplace keeps the first
    // descriptor seen. Two features with central point 5 and neighbours 8, 9 and 9, 12 give one
    // central point and three neighbours. Without this, a point would weigh more in the clustering
    // the more features use it.
    std::map<int, CPtr<Image::IPointDescriptor>> centralPoints;
    std::map<int, CPtr<Image::IPointDescriptor>> neighbourPoints;
    for(const CTARFFeature& feature : features) {
        centralPoints.emplace(feature.CentralPointIndex, feature.CentralPoint.Descriptor);
        neighbourPoints.emplace(feature.FirstNeighbourIndex, feature.FirstNeighbour.Descriptor);
        neighbourPoints.emplace(feature.SecondNeighbourIndex, feature.SecondNeighbour.Descriptor);
    }
    const auto add = [imageId](CVocabulary& vocabulary, const std::map<int, CPtr<Image::IPointDescriptor>>& points) {
        CArray<CPtr<Image::IPointDescriptor>> descriptors;
        for(const auto& [index, descriptor] : points) {
            // A point without a descriptor is dropped before counting, so the counts shown to the
            // user and the totals checked later cover only what the generator received.
            if(descriptor != nullptr) {
                descriptors.Add(descriptor);
            }
        }
        vocabulary.Generator->AddDescriptors(imageId, descriptors);
        vocabulary.Descriptors += descriptors.Size();
        return descriptors.Size();
    };
    centralCount = add(central, centralPoints);
    neighbourCount = add(neighbours, neighbourPoints);
}

void CheckEnoughPoints(const CVocabulary& vocabulary)
{
    // For 256 words this gives 2561 descriptors, for 128 words 1281. Passing the test does not
    // promise the full number of words, since the descriptors may spread unevenly over the
    // clusters.
    const long long needed = static_cast<long long>(vocabulary.Words) * MinDescriptorsPerWord + 1;
    if(vocabulary.Descriptors < needed) {
        throw std::runtime_error("the images give " + std::to_string(vocabulary.Descriptors) + " " + vocabulary.Points +
                                 ", too few for " + std::to_string(vocabulary.Words) + " words (at least " +
                                 std::to_string(needed) + " needed); add images or ask fewer words");
    }
}

// The pattern of the vocabulary's clusters.
BObj::CPtr<Image::IDescriptorsClustersPattern> MakePattern(const CArray<Image::CDescriptorsCluster>& clusters,
                                                           const CVocabulary& vocabulary)
{
    // The description counts the clusters really made, not the words asked for.
    const auto pattern = Create<Image::IDescriptorsClustersPattern>(u"Image.DescriptorsClustersPattern");
    pattern->SetClusters(clusters);
    pattern->SetVersion(vocabulary.Version);
    pattern->SetDescription(BObj::CUnicodeString(BObj::Utf8ToUtf16(
        std::to_string(clusters.Size()) + " visual words of " + vocabulary.Points + " (TARF kind 0), built by imganalysis")));
    return pattern;
}

void MakeOutputFolder(const std::string& folder)
{
    std::error_code error;
    if(fs::is_directory(folder, error)) {
        return;
    }
    // Makes only the last folder of the path; a missing parent is an error. The call can return
    // false without an error code, so the reason is added only when there is one.
    if(!fs::create_directory(folder, error) || error) {
        throw std::runtime_error("cannot make the folder '" + folder + "'" + (error ? ": " + error.message() : ""));
    }
}

} // namespace

CLI::App* AddVocabularyCommand(CLI::App& program, CVocabularyRequest& request)
{
    CLI::App* command = program.add_subcommand(
        "build-vocabulary", "builds the visual vocabularies of the duplicate search from a folder of images");
    command->add_option("FOLDER", request.ImagesFolder)->required();
    command->add_option("OUT", request.OutputFolder)->required();
    // The upper limit is the number of values that 10 bits can index, 1024; the checks of both
    // options share it.
    command->add_option("--central-words", request.CentralWords)
        ->type_name("N")
        ->check(CLI::Range(2, MaxWords).description(""));
    command->add_option("--neighbour-words", request.NeighbourWords)
        ->type_name("N")
        ->check(CLI::Range(2, MaxWords).description(""));
    return command;
}

void BuildVocabulary(const CVocabularyRequest& request, std::FILE* output)
{
    // The images are listed before the output folder is made, so a wrong or empty images folder
    // leaves no new folder behind.
    const std::vector<fs::path> images = ImageFiles(request.ImagesFolder);
    MakeOutputFolder(request.OutputFolder);
    // Declared before the two vocabularies and so destroyed after them: their hold on the
    // generators ends before the folder is removed.
    const CWorkingFolder working;
    // The file name and version are fixed, so they still say 256 when --central-words asks for
    // another number; the neighbours' 128 is just as fixed.
    CVocabulary central{"central points", u"clusters.sift.256.1.icp", u"sift.256.1", request.CentralWords,
                        Create<Image::IVisualWordsGenerator>(u"Image.VisualWordsGenerator")};
    CVocabulary neighbours{"neighbours", u"clusters.brisk.128.1.icp", u"brisk.128.1", request.NeighbourWords,
                           Create<Image::IVisualWordsGenerator>(u"Image.VisualWordsGenerator")};
    // Both generators share the one working folder. The flag is false for the SIFT descriptors of
    // the central points and true for the BRISK descriptors of the neighbours.
    central.Generator->Init(PathText(working.Path()), false);
    neighbours.Generator->Init(PathText(working.Path()), true);

    CCountProgress progress("image", images.size());
    for(std::size_t i = 0; i < images.size(); ++i) {
        BObj::CPtr<Image::IImage> image;
        // One unreadable image ends the whole run, unlike the folder entries that the listing
        // skips. The wrapper adds the path, so the user can tell which of many images to remove.
        try {
            image = LoadImage(images[i].string());
        } catch(const std::exception& e) {
            throw std::runtime_error("cannot read the image '" + images[i].string() + "': " + e.what());
        }
        int centralCount = 0;
        int neighbourCount = 0;
        // The position in the sorted list serves as the image id for both generators.
        DescribeImage(image.Ptr(), static_cast<int>(i), central, neighbours, centralCount, neighbourCount);
        progress.Finished(i, images[i].filename().string(),
                          std::to_string(centralCount) + " central points, " + std::to_string(neighbourCount) +
                              " neighbours");
    }
    // The totals are complete only here, and checking them now reports too few points before any
    // clustering starts.
    CheckEnoughPoints(central);
    CheckEnoughPoints(neighbours);

    // Both vocabularies are made first, then their files replaced together:
    // the search never reads a new vocabulary beside an old one.
    CProgressLog log;
    // Holds the patterns alive while `files` keeps bare pointers to them, so it must outlive the
    // save. Growth of the vector moves only the smart pointers, not the patterns.
    std::vector<BObj::CPtr<Image::IDescriptorsClustersPattern>> patterns;
    std::vector<std::pair<BObj::IObject*, fs::path>> files;
    // Goes by pointer to use the vocabularies themselves, not copies. Both lists grow once per
    // pass, so patterns[i] belongs to files[i].
    for(CVocabulary* vocabulary : {&central, &neighbours}) {
        CArray<Image::CDescriptorsCluster> clusters;
        vocabulary->Generator->Generate(vocabulary->Words, false, clusters, &log);
        patterns.push_back(MakePattern(clusters, *vocabulary));
        files.emplace_back(patterns.back().Ptr(),
                           fs::path(request.OutputFolder) / BObj::Utf16ToUtf8(vocabulary->FileName));
    }
    SaveObjectFiles(files);
    // Printed only after the save has succeeded. The count comes from the pattern, so if 256 words
    // were asked and 240 kept, the line says 240.
    for(std::size_t i = 0; i < files.size(); ++i) {
        std::fprintf(output, "%s %d words\n", files[i].second.string().c_str(), patterns[i]->GetClusters().Size());
    }
}

} // namespace Host
