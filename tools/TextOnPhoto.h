// The host's search for words on photos: the command line of "find-text"
// and its run through the module's find-text-on-photo front end, by
// registered names only.
#pragma once
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const TextOnPhotoUsage;
extern const char* const TextOnPhotoHelp;

struct CTextOnPhotoRequest {
    std::string ImagePath;
    // Where the words' straightened crops go; empty for none.
    std::string CropsFolder;
};

// Adds the command "find-text IMAGE [--crops DIR]" to the program.
CLI::App* AddTextOnPhotoCommand(CLI::App& program, CTextOnPhotoRequest& request);

// Loads the photo through the image module and writes one line per word
// found: the four corners of its quadrilateral in the photo's pixels
// ("x,y", in order around it), its letter height and "inverted" for light letters on a dark
// ground; then the line "text size" with the photo's text size class. With
// a crops folder, each word's straightened crop is written there as
// "word-N.png" (N from 1, in the printed order); a folder that does not
// exist is refused before the photo is read. The letter classifier missing
// from the shared-files folders, and every other failure, raise an
// exception with one line of text.
void FindTextOnPhoto(const CTextOnPhotoRequest& request, std::FILE* output);

} // namespace Host
