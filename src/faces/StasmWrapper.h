// The loader of the face-landmark library "Image.Library.STASM", a separate
// library file beside the module, and its three entry points: initialisation
// with the library's data folder, opening a gray image and the automatic
// search of the 77 landmarks of one face. The library keeps its models and
// the opened image between the calls.
#pragma once
#include "geometry/FPoint.h"
#include "brioobj/Array.h"
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include "brioobj/Object.h"
#include "brioobj/Types.h"
#include "brioobj/UnicodeString.h"

namespace Image {

// No face-landmark library lies beside the module.
extern const BObj::CError ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND;

inline constexpr const char16_t* StasmLibraryFileName = u"Image.Library.STASM";
inline constexpr int StasmLandmarksCount = 77;

class CStasmWrapper : public BObj::IObject {
public:
    // Loads "Image.Library.STASM" from the module's folder.
    CStasmWrapper();
    // Loads the library file at the path. No file there raises
    // ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND; a file that cannot be loaded, the
    // loader's error.
    explicit CStasmWrapper(const BObj::CUnicodeString& libraryPath);

    // Each entry point missing from the library is an internal error when it
    // is first needed.

    // Initialises the library with its data folder (empty: internal error);
    // true on success.
    bool Init(const BObj::CUnicodeString& dataFolder);
    // Opens a gray image of brightness, width x height bytes row after row
    // (any other byte count is an internal error); true on success.
    bool OpenImage(const BObj::CArray<BObj::BYTE>& buffer, int width, int height);
    // The landmarks of the face found on the opened image: exactly 77 points
    // and true, or no points and false.
    bool SearchAuto(BObj::CArray<CFPoint>& landmarks);

private:
    BObj::CDll library;

    void* entryPoint(const char* name) const;
};

} // namespace Image
