/*
 * Loads images and stored objects, and writes results so that a target path is replaced only once
 * its new content is complete. The save functions share one path: a CFileReplacement takes the
 * bytes and its replacement step comes last, so an exception before it leaves the target as it
 * was. The other functions answer small questions about paths and images, set up the model search
 * and word failures for the user.
 */
#include "HostObjects.h"
#include "SafeFiles.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/ObjectFile.h"
#include "brioobj/SharedFiles.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Host {

BObj::CPtr<Image::IImage> LoadImage(const std::string& path)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    if(services == nullptr) {
        throw std::runtime_error("the image module is not installed beside the program");
    }
    // The error code keeps is_directory from throwing: a missing path just gives false and goes on
    // to the image module, which reports it.
    std::error_code error;
    if(std::filesystem::is_directory(path, error)) {
        throw std::runtime_error("'" + path + "' is a folder, not an image file");
    }
    BObj::CPtr<Image::IImage> image;
    services->LoadImage(image, BObj::CUnicodeString(BObj::Utf8ToUtf16(path)));
    return image;
}

bool HasImageExtension(const std::string& path)
{
    static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff"};
    // The extension keeps its dot, so "SCAN.TIFF" is compared as ".tiff"; a file named just ".png"
    // has no extension for std::filesystem and gives false.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return std::find(std::begin(extensions), std::end(extensions), extension) != std::end(extensions);
}

BObj::CUnicodeString PathText(const std::filesystem::path& path)
{
    return BObj::CUnicodeString(BObj::Utf8ToUtf16(path.string()));
}

namespace {

void WriteObject(BObj::IObject& object, CFileReplacement& file)
{
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    archive.WriteObject(&object);
    // The archive is closed before the caller replaces the target, so nothing is left to be
    // written through it by then.
    archive.Close();
}

} // namespace

void SaveObjectFile(BObj::IObject& object, const std::filesystem::path& path)
{
    CFileReplacement file(path);
    BObj::WriteCheckedObject(file, &object);
    file.Replace();
}

void SaveModelFile(BObj::IObject& object, const std::filesystem::path& path)
{
    CFileReplacement file(path);
    WriteObject(object, file);
    file.Replace();
}

void SaveObjectFiles(const std::vector<std::pair<BObj::IObject*, std::filesystem::path>>& objects)
{
    // This vector owns the files until ReplaceTogether returns, since the second one only borrows
    // them; unique_ptr keeps their addresses fixed while the vector grows. No target is replaced
    // until every object has been written.
    std::vector<std::unique_ptr<CFileReplacement>> files;
    std::vector<CFileReplacement*> written;
    for(const auto& [object, path] : objects) {
        files.push_back(std::make_unique<CFileReplacement>(path));
        WriteObject(*object, *files.back());
        written.push_back(files.back().get());
    }
    ReplaceTogether(written);
}

void WriteFileReplacing(const std::filesystem::path& path, const void* data, std::size_t size)
{
    CFileReplacement file(path);
    const char* bytes = static_cast<const char*>(data);
    for(std::size_t written = 0; written < size;) {
        // Write takes an int count, so larger data goes out in pieces: 5000000000 bytes become two
        // of 2147483647 and one of 705032706. With size 0 the loop is skipped and an empty file
        // replaces the target.
        const std::size_t count = std::min<std::size_t>(size - written, std::numeric_limits<int>::max());
        file.Write(bytes + written, static_cast<int>(count));
        written += count;
    }
    file.Replace();
}

void SaveImageFile(Image::IImage& image, const std::filesystem::path& path)
{
    const auto services = Create<Image::IImageServices>(u"Image.ImageServices");
    BObj::CArray<BObj::BYTE> bytes;
    // Encoding in memory comes first, so an image that fails to encode never opens a replacement
    // file.
    services->SaveImageToMemory(image, PathText(path.extension()), bytes);
    WriteFileReplacing(path, bytes.GetPtr(), static_cast<std::size_t>(bytes.Size()));
}

void CheckOutputFolder(const std::string& folder, const std::string& what)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if(!std::filesystem::exists(status)) {
        throw std::runtime_error(what + " '" + folder + "' does not exist");
    }
    if(!std::filesystem::is_directory(status)) {
        throw std::runtime_error(what + " '" + folder + "' is not a folder");
    }
}

BObj::CPtr<BObj::IObject> LoadObjectFile(const std::filesystem::path& path)
{
    BObj::CFile file(PathText(path), BObj::CFile::ModeRead);
    return BObj::ReadObjectFile(file);
}

bool IsPngPath(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return extension == ".png";
}

void SearchModelsFirstIn(const std::string& root)
{
    std::error_code error;
    if(!std::filesystem::is_directory(root, error)) {
        throw std::runtime_error("the models folder '" + root + "' is not a folder");
    }
    std::string roots = root;
    // Older roots follow the new one after a colon: "/a" put before "/b:/c" gives "/a:/b:/c". An
    // unset or empty variable adds no colon, so no empty root appears at the end.
    if(const char* old = std::getenv(BObj::SharedFilesPathVariable); old != nullptr && *old != '\0') {
        roots += std::string(":") + old;
    }
    setenv(BObj::SharedFilesPathVariable, roots.c_str(), 1);
}

BObj::CSize SizeOf(const Image::IImage& image)
{
    const BObj::CPtr<Image::IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

double PixelBytes(const Image::IImage& image)
{
    switch(image.GetKind()) {
        case Image::IK_Color: return 3.0;
        case Image::IK_Gray: return 1.0;
        // Eight pixels share a byte here: 1000 x 1000 pixels count as 125000 bytes, against
        // 3000000 in colour.
        default: return 0.125;
    }
}

void Progress(const char* step)
{
    if(isatty(STDERR_FILENO) == 1) {
        EndProgressLine();
        std::fprintf(stderr, "imganalysis: %s...\n", step);
    }
}

std::runtime_error MissingModelFile(const std::string& file)
{
    return std::runtime_error("the model file '" + file +
                              "' is not in the shared-files folders \"Image.Patterns\" (under the roots of "
                              "IA_SHARED_FILES_PATH or beside the module)");
}

void RethrowWithModelName(const BObj::CFileException& e, const std::vector<std::string>& modelFiles)
{
    // Call this only from a catch handler: the bare throw at the end passes on the exception being
    // handled with its own type, and with none in flight the program terminates. The file name
    // must equal an entry of the list exactly.
    const std::string file = BObj::Utf16ToUtf8(e.FileName().Str());
    if(e.Type() == BObj::FE_NotFound && std::find(modelFiles.begin(), modelFiles.end(), file) != modelFiles.end()) {
        throw MissingModelFile(file);
    }
    throw;
}

} // namespace Host
