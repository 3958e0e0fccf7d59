// What the host's commands share: objects created by registered name, image
// files loaded through the image module, progress lines and the one-line
// error for a network file that is missing.
#pragma once
#include "image/Image.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/UnicodeString.h"
#include <stdexcept>
#include <string>
#include <vector>

namespace Host {

// A new object of the registered class as T; a class the loaded modules do
// not register is a failure naming it.
template<class T>
BObj::CPtr<T> Create(const char16_t* name)
{
    BObj::CPtr<T> object = BObj::CreateObject<T>(name);
    if(object == nullptr) {
        throw std::runtime_error("the loaded modules have no class '" + BObj::Utf16ToUtf8(name) + "'");
    }
    return object;
}

// The image file (PNG, JPEG, BMP or TIFF) loaded through the image module;
// a file that cannot be read raises the module's error, which names it.
BObj::CPtr<Image::IImage> LoadImage(const std::string& path);

// True when the path ends in an image file's extension (PNG, JPEG, BMP or
// TIFF, in any letter case).
bool HasImageExtension(const std::string& path);

// The width and height of the image.
BObj::CSize SizeOf(const Image::IImage& image);

// The shared-files root goes before the roots of IA_SHARED_FILES_PATH, for
// this process; a path that is not a folder is a failure naming it.
void SearchModelsFirstIn(const std::string& root);

// "imganalysis: <step>..." on standard error when that is a terminal.
void Progress(const char* step);

// A network file among `modelFiles` that the module did not find becomes one
// line naming the file and where it was looked for; every other failure
// passes as it is.
[[noreturn]] void RethrowWithModelName(const BObj::CFileException& e, const std::vector<std::string>& modelFiles);

} // namespace Host
