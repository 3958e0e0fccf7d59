// The markup file of a train-id image ("X.markup"): lines "page INDEX x0 y0
// x1 y1 x2 y2 x3 y3" (the model page's corners in the image's pixels) and
// "field NAME PAGE left top right bottom"; blank lines and lines starting
// with '#' are ignored. Every failure is a std::runtime_error that names the
// file and the line.
#pragma once
#include "iddocs/DocumentReaderTrainerInterfaces.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"
#include <filesystem>
#include <istream>

namespace Host {

// The page locations (one per model page, in page order; without page lines
// page 0 of a one-page model is the whole image) and the field markup, all
// inside the image and on pages and fields the model has.
struct CIDMarkup {
    BObj::CFastArray<Image::CPageLocation, 2> Locations;
    BObj::CArray<Image::IDReader::CFieldMarkup> Markup;
};

CIDMarkup ReadIDMarkup(std::istream& text, const std::filesystem::path& markupPath,
                       const Image::IDReader::IDocumentModel& model, BObj::CSize imageSize);

} // namespace Host
