#include "HostObjects.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/File.h"
#include "brioobj/SharedFiles.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    BObj::CPtr<Image::IImage> image;
    services->LoadImage(image, BObj::CUnicodeString(BObj::Utf8ToUtf16(path)));
    return image;
}

bool HasImageExtension(const std::string& path)
{
    static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff"};
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return std::find(std::begin(extensions), std::end(extensions), extension) != std::end(extensions);
}

BObj::CUnicodeString PathText(const std::filesystem::path& path)
{
    return BObj::CUnicodeString(BObj::Utf8ToUtf16(path.string()));
}

void SaveObjectFile(BObj::IObject& object, const std::filesystem::path& path)
{
    const std::filesystem::path partial = path.string() + ".part";
    try {
        BObj::CFile file(PathText(partial), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(&object);
        archive.Close();
        file.Close();
        std::filesystem::rename(partial, path);
    } catch(...) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

namespace {

std::runtime_error WriteFailure(const std::filesystem::path& path, int error)
{
    return std::runtime_error("cannot write '" + path.string() + "': " + std::strerror(error));
}

// Flushes the folder's entries (the rename) to disk; a folder that cannot be
// opened for that is left as it is.
void SyncFolder(const std::filesystem::path& folder)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if(descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

} // namespace

void WriteFileReplacing(const std::filesystem::path& path, const void* data, std::size_t size)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);
    if(descriptor < 0) {
        throw WriteFailure(path, errno);
    }
    const std::filesystem::path temporary(pattern);
    const auto fail = [&](int error) {
        close(descriptor);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw WriteFailure(path, error);
    };
    // Created for the owner only; the file gets the usual rights of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    if(fchmod(descriptor, 0666 & ~mask) != 0) {
        fail(errno);
    }
    const char* bytes = static_cast<const char*>(data);
    for(std::size_t written = 0; written < size;) {
        const ssize_t count = write(descriptor, bytes + written, size - written);
        if(count < 0 && errno == EINTR) {
            continue;
        }
        if(count <= 0) {
            fail(count < 0 ? errno : EIO);
        }
        written += static_cast<std::size_t>(count);
    }
    if(fsync(descriptor) != 0) {
        fail(errno);
    }
    if(close(descriptor) != 0) {
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw WriteFailure(path, error);
    }
    if(std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw WriteFailure(path, error);
    }
    SyncFolder(folder);
}

void SaveImageFile(Image::IImage& image, const std::filesystem::path& path)
{
    const auto services = Create<Image::IImageServices>(u"Image.ImageServices");
    BObj::CArray<BObj::BYTE> bytes;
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
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return archive.ReadObject();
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

void Progress(const char* step)
{
    if(isatty(STDERR_FILENO) == 1) {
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
    const std::string file = BObj::Utf16ToUtf8(e.FileName().Str());
    if(e.Type() == BObj::FE_NotFound && std::find(modelFiles.begin(), modelFiles.end(), file) != modelFiles.end()) {
        throw MissingModelFile(file);
    }
    throw;
}

} // namespace Host
