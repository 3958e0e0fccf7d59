// What the host's commands share: objects created by registered name, image
// files loaded through the image module, progress lines and the one-line
// error for a network file that is missing.
#pragma once
#include "CountProgress.h"
#include "image/Image.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/UnicodeString.h"
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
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
// a file that cannot be read raises the module's error, which names it, and a
// folder a failure naming it.
BObj::CPtr<Image::IImage> LoadImage(const std::string& path);

// True when the path ends in an image file's extension (PNG, JPEG, BMP or
// TIFF, in any letter case).
bool HasImageExtension(const std::string& path);

// The path as the foundation layer's text.
BObj::CUnicodeString PathText(const std::filesystem::path& path);

// The object (its class name and stored form) in the checked form of
// brioobj/ObjectFile.h (a trailer with the length and CRC-32), written whole
// to a new file of a unique name in the path's folder, flushed to the disk
// and renamed over the path (CFileReplacement): a run writing the same file
// at the same time never mixes into it, and nothing is left behind on
// failure. For the files only the host reads back: its pattern and
// classifier model files.
void SaveObjectFile(BObj::IObject& object, const std::filesystem::path& path);
// The same in the plain form, for model files that the module reads from the
// shared-files folders itself.
void SaveModelFile(BObj::IObject& object, const std::filesystem::path& path);
// Model files written so, then replaced together: all of them or none
// (ReplaceTogether).
void SaveObjectFiles(const std::vector<std::pair<BObj::IObject*, std::filesystem::path>>& objects);

// The bytes written to a unique temporary file in the target's folder,
// flushed to disk and renamed over the target (then the folder is flushed
// too), so that a reader sees the old file or the whole new one and two
// writers never mix; failures name the target and leave no temporary file.
void WriteFileReplacing(const std::filesystem::path& path, const void* data, std::size_t size);

// The image in the format of the path's extension (PNG, JPEG, BMP or TIFF),
// written as WriteFileReplacing writes.
void SaveImageFile(Image::IImage& image, const std::filesystem::path& path);

// A folder the command writes into: a missing one is a failure saying that
// it does not exist, another kind of file one saying it is not a folder;
// `what` names the folder's role ("the crops folder").
void CheckOutputFolder(const std::string& folder, const std::string& what);

// The object stored in the file as T, in either form (BObj::ReadObjectFile);
// a file that cannot be read, whose bytes are no stored object, that holds
// anything after it or whose trailer does not match raises the foundation's
// error naming it, and an object of another kind a failure saying the file
// holds no `what`.
template<class T>
BObj::CPtr<T> LoadObjectFile(const std::filesystem::path& path, const std::string& what);
BObj::CPtr<BObj::IObject> LoadObjectFile(const std::filesystem::path& path);

// True when the path ends in ".png" (in any letter case).
bool IsPngPath(const std::string& path);

// Puts the root before the shared-files roots of the environment, for this
// process; a root that is not a folder is a failure naming it.
void SearchModelsFirstIn(const std::string& root);

// The width and height of the image.
BObj::CSize SizeOf(const Image::IImage& image);

// What the program holds before it works on an image (its code, the modules
// and their tables: 24 MiB measured), with a margin: the fixed part of every
// job's memory estimate.
constexpr double ProgramBytes = 48.0 * (1 << 20);

// The bytes of one of the image's pixels: three in colour, one in gray, an
// eighth in black and white.
double PixelBytes(const Image::IImage& image);

// "imganalysis: <step>..." on standard error when that is a terminal.
void Progress(const char* step);


// The one-line failure of a model file that is not in the shared-files
// folders "Image.Patterns".
std::runtime_error MissingModelFile(const std::string& file);

// A network file among `modelFiles` that the module did not find becomes one
// line naming the file and where it was looked for; every other failure
// passes as it is.
[[noreturn]] void RethrowWithModelName(const BObj::CFileException& e, const std::vector<std::string>& modelFiles);

template<class T>
BObj::CPtr<T> LoadObjectFile(const std::filesystem::path& path, const std::string& what)
{
    const BObj::CPtr<BObj::IObject> object = LoadObjectFile(path);
    BObj::CPtr<T> cast(dynamic_cast<T*>(object.Ptr()));
    if(cast == nullptr) {
        throw std::runtime_error("the file '" + path.string() + "' holds no " + what);
    }
    return cast;
}

} // namespace Host
