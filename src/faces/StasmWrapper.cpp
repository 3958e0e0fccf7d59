/*
 * Loads a face-landmark library at run time and wraps its C functions in typed calls. The
 * constructor loads the file; initialising, opening an image and searching each look up a function
 * by name, cast it to the matching function type and turn its int result into a bool. The library
 * holds the state between these calls, so they must come in that order.
 */
#include "faces/StasmWrapper.h"
#include "frame/ModuleInstance.h"
#include "brioobj/FileSystem.h"
#include <string>

namespace Image {

BOBJ_ERROR(ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND, u"The face landmark library is not found beside the module");

namespace {

using TInit = int (*)(const char* dataFolder, int trace);
using TOpenImage = int (*)(const char* image, int width, int height, const char* imagePath, int multipleFaces,
                           int minimumFaceWidth);
using TSearchAuto = int (*)(int* foundFace, float* landmarks);

// One face is wanted, at least this wide in pixels.
constexpr int MinimumFaceWidth = 10;

} // namespace

CStasmWrapper::CStasmWrapper() : CStasmWrapper(BObj::FileSystem::MergePath(GetModuleFolder(), StasmLibraryFileName)) {}

CStasmWrapper::CStasmWrapper(const BObj::CUnicodeString& libraryPath)
{
    if(!BObj::FileSystem::AccessFile(libraryPath)) {
        BObj::GenerateCheck(ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND);
    }
    library.Load(libraryPath);
}

void* CStasmWrapper::entryPoint(const char* name) const
{
    void* address = library.GetProcAddress(name);
    BObjAssert(address != nullptr);
    return address;
}

bool CStasmWrapper::Init(const BObj::CUnicodeString& dataFolder)
{
    BObjAssert(!dataFolder.IsEmpty());
    const auto init = reinterpret_cast<TInit>(entryPoint("stasm_init"));
    const std::string folder = BObj::FileSystem::ToSystemPath(dataFolder);
    return init(folder.c_str(), 0) != 0;
}

bool CStasmWrapper::OpenImage(const BObj::CArray<BObj::BYTE>& buffer, int width, int height)
{
    // The product is taken in long long so that large sizes don't overflow an int. An image of 3
    // by 2 needs exactly 6 bytes.
    BObjAssert(width >= 0 && height >= 0 && static_cast<long long>(width) * height == buffer.Size());
    const auto openImage = reinterpret_cast<TOpenImage>(entryPoint("stasm_open_image"));
    const char* bytes = buffer.IsEmpty() ? nullptr : reinterpret_cast<const char*>(buffer.GetPtr());
    return openImage(bytes, width, height, "", 0, MinimumFaceWidth) != 0;
}

bool CStasmWrapper::SearchAuto(BObj::CArray<CFPoint>& landmarks)
{
    const auto searchAuto = reinterpret_cast<TSearchAuto>(entryPoint("stasm_search_auto"));
    int foundFace = 0;
    float coordinates[2 * StasmLandmarksCount] = {};
    // A failed search and a search that found no face end alike, and points left in the list from
    // an earlier call are removed.
    if(searchAuto(&foundFace, coordinates) == 0 || foundFace == 0) {
        landmarks.DeleteAll();
        return false;
    }
    landmarks.SetSize(StasmLandmarksCount);
    for(int i = 0; i < StasmLandmarksCount; ++i) {
        // The x and y values alternate, so landmark 1 is read from elements 2 and 3, and 77
        // landmarks take 154 floats.
        landmarks[i] = CFPoint(coordinates[2 * i], coordinates[2 * i + 1]);
    }
    return true;
}

} // namespace Image
