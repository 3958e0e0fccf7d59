// The host's document crop: the command line of "crop-document" and its run
// through the module's crops, by registered names only: the image layer's
// generic crop for one card, the passport crop for the two pages of a
// passport spread, the several-cards crop for documents laid out together.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const DocumentCropUsage;
extern const char* const DocumentCropHelp;

struct CDocumentCropRequest {
    std::string ImagePath;
    // "card", "passport" or "multi".
    std::string Kind = "card";
    // A shared-files root searched before the others; empty for none.
    std::string ModelsRoot;
    // A folder for the straightened crops; empty for none.
    std::string OutFolder;
    // A passport crop that finds no spread is a failure, not the fallback halves.
    bool Strict = false;
};

// Adds the command "crop-document IMAGE [--kind card|passport|multi]
// [--strict] [--models DIR] [--out DIR]" to the program; --strict goes with
// the passport kind only.
CLI::App* AddDocumentCropCommand(CLI::App& program, CDocumentCropRequest& request);

// Loads the image through the image module and writes one line
// "quadrangle N X,Y X,Y X,Y X,Y" per document found (N from 1, corners in
// the crop's order); the pages of the passport crop's fallback (the image's
// upper and lower halves, when the keypoints give no spread) end in the word
// "fallback", and with Strict they are a failure "... found no spread ...".
// With an output folder, document N cut out upright is written there as
// "crop-N.png". A model file missing from the shared-files folders, a crop
// the loaded modules lack, an output folder that does not exist and every
// other failure raise an exception with one line of text.
void CropDocument(const CDocumentCropRequest& request, std::FILE* output);

} // namespace Host
