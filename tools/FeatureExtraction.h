// The host's feature point extractors: the kinds the commands name and their
// runs, with each extractor's default parameters, by registered names only.
#pragma once
#include "features/ExtractorMemory.h"
#include "features/FeaturePoints.h"
#include <string>
#include <vector>

namespace Host {

// An extractor kind: its name on the command line, the extractor's
// registered class, the parameters it takes with the image and those it
// takes for detection (null for none), and the largest descriptor distance
// of a match of its points (0 for a kind without descriptors), and what its
// extraction takes for an image.
struct CExtractorKind {
    const char* Name;
    const char16_t* Extractor;
    const char16_t* ImageParams;
    const char16_t* DetectorParams;
    double MatchingDistance;
    const Image::CExtractorMemory* Memory;
};

// The kind of the name (fast, akaze, kaze, orb, sift, brisk); an unknown
// name is a failure naming the kinds.
const CExtractorKind& FindExtractorKind(const std::string& name);

// The names of the kinds, in order; only those whose points have
// descriptors when `describedOnly`.
std::vector<std::string> ExtractorKindNames(bool describedOnly);

// Raises ERR_MEMORY_BUDGET when the program itself, the image's pixels and
// the kind's extraction on it together exceed the memory budget.
void CheckExtractionMemory(const CExtractorKind& kind, const Image::IImage& image);

// The image reduced so that the program itself, the reduced copy and the
// kind's extraction on it fit in the memory budget once the image is
// released, and the reduction fits beside the image: the image itself when
// it fits as it is. Raises ERR_MEMORY_BUDGET when no reduction fits.
BObj::CPtr<Image::IImage> FitExtractionMemory(const CExtractorKind& kind, Image::IImage& image);

// The points the kind's extractor finds in the image.
BObj::CArray<CFeaturePoint> DetectFeaturePoints(const CExtractorKind& kind, Image::IImage* image);

// The points the kind's extractor finds and describes in the image, each
// with its descriptor. The kind must have descriptors.
BObj::CArray<CFeaturePointWithDescriptor> ExtractDescribedPoints(const CExtractorKind& kind, Image::IImage* image);

} // namespace Host
