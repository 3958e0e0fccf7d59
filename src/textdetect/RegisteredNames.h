// The names the text detection subsystem registers (CRAFTTextObject.cpp,
// FASTTextObject.cpp, CRAFTMetaparams.cpp, FASTTextMataparms.cpp,
// TextDetectorBuilder.cpp, SegLinksParams.cpp, SegLinksDetector.cpp,
// LinesTracker.cpp, VanishingPointFinder.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName textdetectNames[] = {
    {"textdetect", F, "Image.Analysis.CRAFTTextObject"},
    {"textdetect", F, "Image.Analysis.FASTTextObject"},
    {"textdetect", F, "Image.Analysis.FindText.CRAFTMetaparams"},
    {"textdetect", F, "Image.Analysis.FASTText.Metaparams"},
    {"textdetect", F, "Image.Analysis.TextDetectorBuilder"},
    {"textdetect", F, "Image.Analysis.SegLinksDetectorParams"},
    {"textdetect", F, "Image.Analysis.FindText.SeglinksMetaparams"},
    {"textdetect", F, "Image.Analysis.SegLinks"},
    {"textdetect", F, "Image.Analysis.LineTracker"},
    {"textdetect", F, "Image.Analysis.VanishPointFinder"},
};

} // namespace Image::RegisteredNames
