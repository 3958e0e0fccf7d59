// The host's text detection: the command line of "detect-text" and its run
// through the module's text detector builder, by registered names only.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "image/Image.h"
#include <cstdio>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace Host {

extern const char* const TextDetectionUsage;
extern const char* const TextDetectionHelp;

struct CTextDetectionRequest {
    std::string ImagePath;
    // The builder's detector kind: 3 FAST, 0 CRAFT.
    int DetectorKind = 3;
    // Text height in pixels; -1 when not known.
    int TextHeight = -1;
};

// Adds the command "detect-text IMAGE [--detector fast|craft] [--text-height
// PIXELS]" to the program, read into the request when the command line is
// parsed: the detector fast or craft, the height at least 1.
CLI::App* AddTextDetectionCommand(CLI::App& program, CTextDetectionRequest& request);

// Loads the image through the image module, builds the detector for its size
// and writes one line per detected object: its kind (CRAFT or FAST), the four
// corners of its quadrangle in the image's pixels ("x,y", in normal corner
// order) and its confidence. Progress goes to standard error when that is a
// terminal. A model file that is not in the shared-files folders, and every
// other failure, raise an exception with one line of text.
void DetectText(const CTextDetectionRequest& request, std::FILE* output);
// The objects DetectText prints, in the same order, with the same failures.
BObj::CPtr<Image::IDetectedObjects> DetectTextObjects(const CTextDetectionRequest& request);
// The objects the request's detector finds in the loaded image (the
// request's image path is not read), with the same failures.
BObj::CPtr<Image::IDetectedObjects> DetectTextObjects(Image::IImage& image, const CTextDetectionRequest& request);

} // namespace Host
