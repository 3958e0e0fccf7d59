// The host's visual vocabulary: the command line of "build-vocabulary" and
// its run through the module's TARF extractor and visual-words generator, by
// registered names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const VocabularyUsage;
extern const char* const VocabularyHelp;

struct CVocabularyRequest {
    std::string ImagesFolder;
    std::string OutputFolder;
    // The words asked of the central points' and of the neighbours' vocabulary.
    int CentralWords = 256;
    int NeighbourWords = 128;
};

// Adds the command "build-vocabulary FOLDER OUT [--central-words N]
// [--neighbour-words N]" to the program, read into the request when the
// command line is parsed: the counts at least 2 and at most 1024.
CLI::App* AddVocabularyCommand(CLI::App& program, CVocabularyRequest& request);

// Describes every image of the folder (PNG, JPEG, BMP, TIFF) by its TARF
// features of kind 0, clusters the SIFT descriptors of the central points and
// the BRISK descriptors of the neighbours into two vocabularies and writes
// them into the output folder (made when missing) as "clusters.sift.256.1.icp"
// and "clusters.brisk.128.1.icp", then prints one line per file: its path and
// its word count. Progress goes to standard error. A folder without images,
// an image that cannot be read, too few points for the words asked and every
// other failure raise an exception with one line of text.
void BuildVocabulary(const CVocabularyRequest& request, std::FILE* output);

} // namespace Host
