// What the host's commands share: progress lines, loading the image a
// command is given and the one-line error for a network file that is missing.
#pragma once
#include "image/Image.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include <string>
#include <vector>

namespace Host {

// "imganalysis: STEP..." on standard error when that is a terminal.
void ReportProgress(const char* step);

// The image file loaded through the image module; a module that is not
// installed, and a file it cannot read, raise an exception with one line.
BObj::CPtr<Image::IImage> LoadImageFile(const std::string& path);

// A network file among `modelFiles` that the module did not find becomes one
// line naming the file and where it was looked for; every other failure
// passes as it is.
[[noreturn]] void RethrowWithModelName(const BObj::CFileException& e, const std::vector<std::string>& modelFiles);

} // namespace Host
