// The real frontal face cascade (Debian's OpenCV data, FRONTAL_FACE_CASCADE
// set by the build) copied to where the patterns manager looks for it: the
// haar-cascades folder of a test's model folder.
#pragma once
#include "support/ModelFolder.h"
#include <filesystem>

namespace TestSupport {

inline void InstallFrontalFaceCascade(const CModelFolder& models)
{
    const std::filesystem::path folder =
        std::filesystem::path(models.Root()) / "Image.Patterns" / "openCV" / "data" / "haarcascades";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(FRONTAL_FACE_CASCADE, folder / "haarcascade_frontalface_alt2.xml",
                               std::filesystem::copy_options::overwrite_existing);
    Image::ReleaseAnalysisPatternsManager();
}

} // namespace TestSupport
