// The host's kept image indexes: the command lines of "index" (a folder's
// images in a page-layout or GIST index) and "similar" (the images of a kept
// index most similar to a query image), by registered names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const IndexUsage;
extern const char* const IndexHelp;
extern const char* const SimilarUsage;
extern const char* const SimilarHelp;

struct CIndexRequest {
    std::string ImagesFolder;
    std::string IndexFolder;
    // "layout" or "gist".
    std::string Kind = "layout";
    // Searched first for the model files; empty for none.
    std::string ModelsFolder;
};

struct CSimilarRequest {
    std::string ImagePath;
    std::string IndexFolder;
    // "tarf", "layout" or "gist".
    std::string Kind = "tarf";
    int Top = 10;
    std::string ModelsFolder;
};

// "index FOLDER --index DIR [--kind layout|gist] [--models DIR]".
CLI::App* AddIndexCommand(CLI::App& program, CIndexRequest& request);
// "similar IMAGE --index DIR [--kind tarf|layout|gist] [--top N] [--models DIR]".
CLI::App* AddSimilarCommand(CLI::App& program, CSimilarRequest& request);

// Indexes every image file of the folder, by name, into a new index of the
// kind in DIR (made when missing; it must not hold an index yet) and prints
// "indexed N images"; a progress line per file and a "skipped: NAME: reason"
// line per file that is not a readable image go to standard error. On a
// failure nothing the run wrote stays in DIR.
void BuildImageIndex(const CIndexRequest& request, std::FILE* output);

// Opens the index of the kind kept in DIR and prints the images most similar
// to the query, best first, at most `Top` of them: "similar: NAME SCORE"
// (an image with the same pixels as a found one follows it with its score).
// A folder that holds no index of the kind is one line.
void FindSimilarImages(const CSimilarRequest& request, std::FILE* output);

} // namespace Host
