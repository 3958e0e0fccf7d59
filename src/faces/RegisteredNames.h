// The names the faces subsystem registers
// (FaceAlignment.cpp, FaceDetector.cpp, FaceDetectorParams.cpp).
#pragma once
#include "frame/RegisteredNames.h"

namespace Image::RegisteredNames {

inline constexpr CName facesNames[] = {
    {"faces", F, "Image.Analysis.FaceDetector"},
    {"faces", F, "Image.Analysis.FaceDetectorParams"},
    {"faces", F, "Image.Analysis.FaceAlignment"},
};

} // namespace Image::RegisteredNames
