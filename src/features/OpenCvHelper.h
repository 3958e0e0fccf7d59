// The bridge to the OpenCV helper library: the library from the image
// module's "Image.ThirdPartyLibraries" (id 3), holders of helper objects,
// calls under the helper's memory manager, the gray copy handed to the
// helper, and key points in both directions.
#pragma once
#include "image/Features.h"
#include "features/ExtractorMemory.h"
#include "cvhelper/Exports.h"
#include "brioobj/Array.h"
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include "brioobj/Memory.h"
#include <functional>
#include <utility>

namespace Image {

// The helper library is not there (or cannot be loaded).
extern const BObj::CError ERR_OPENCV_HELPER_NOT_AVAILABLE;

// The loaded helper library; its lifetime is the image module's. A missing
// library raises ERR_OPENCV_HELPER_NOT_AVAILABLE.
BObj::CDll& GetOpenCvHelperLibrary();

// Runs a call into the helper library with the foundation library's memory
// manager switched to the helper's, restored on every exit. A std::exception
// of the helper (a broken precondition of its records) is traced and raised
// as an internal error; running out of memory (std::bad_alloc, or OpenCV's
// error -4) as the memory exception.
void RunInCvHelper(BObj::IMemoryManager* manager, const std::function<void()>& call);

template<class TCall>
auto CallCvHelper(BObj::IMemoryManager* manager, TCall&& call)
{
    using TResult = decltype(call());
    if constexpr(std::is_void_v<TResult>) {
        RunInCvHelper(manager, std::forward<TCall>(call));
    } else {
        TResult result{};
        RunInCvHelper(manager, [&] { result = call(); });
        return result;
    }
}

namespace ThirdParty {

// One helper object and the function that releases it.
template<class T>
class CObject {
public:
    CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
    virtual ~CObject()
    {
        if(object != nullptr && release) {
            release(object);
        }
        object = nullptr;
    }

    // Calls `call(T&)` under the helper's memory manager; an empty holder is
    // an internal error.
    template<class TCall>
    auto Call(TCall&& call) const
    {
        BObjAssert(object != nullptr);
        T& held = *object;
        return CallCvHelper(manager, [&] { return call(held); });
    }

protected:
    T* object = nullptr;
    std::function<void(T*)> release;
    BObj::IMemoryManager* manager = nullptr;
};

} // namespace ThirdParty

// Creates its helper object by the create export of T and releases it by
// the release export, both under the helper's memory manager. Either export
// missing, or a create export that returns null, is an internal error and
// leaves nothing held. One owner, never shared.
template<class T>
class COpenCvObjectHolder : public ThirdParty::CObject<T> {
public:
    COpenCvObjectHolder();
};

// Looks up both exports of T in the helper library (internal error when
// either is missing) and the helper's memory manager.
void FindCvHelperExports(const char* createName, const char* releaseName, void*& create, void*& release,
                         BObj::IMemoryManager*& manager);

template<class T>
COpenCvObjectHolder<T>::COpenCvObjectHolder()
{
    using TExports = cvHelper::CExports<T>;
    void* createAddress = nullptr;
    void* releaseAddress = nullptr;
    FindCvHelperExports(TExports::Create, TExports::Release, createAddress, releaseAddress, this->manager);
    const auto create = reinterpret_cast<typename TExports::CCreate>(createAddress);
    const auto releaseExport = reinterpret_cast<typename TExports::CRelease>(releaseAddress);
    T* created = CallCvHelper(this->manager, [&] { return create(); });
    BObjAssert(created != nullptr);
    BObj::IMemoryManager* helperManager = this->manager;
    this->release = [releaseExport, helperManager](T* held) {
        BObj::CMemoryManagerSwitcher switcher(helperManager);
        releaseExport(held);
    };
    this->object = created;
}

// The gray copy handed to the helper: the bytes (brightness) and the record
// pointing at them, valid until the next copy or the owner's end.
struct CCvHelperGrayImage {
    BObj::CArray<BYTE> Pixels;
    cvHelper::CGrayImage Record{0, 0, nullptr};
};

// Copies a gray image (kind 1; any other kind is an internal error) with
// every pixel inverted, 255 less its darkness.
void CreateCvHelperGrayImage(IImage* image, CCvHelperGrayImage& target);

// The image an extractor was given and its gray copy for the helper, made
// once per image.
class CCvHelperImage {
public:
    // Keeps the image and copies its gray conversion (ConvertImageToGray),
    // once the extractor's estimate for the image's size is found within the
    // memory budget (ERR_MEMORY_BUDGET otherwise, before anything is copied).
    void Set(IImage* image, const CExtractorMemory& memory);
    // Internal error before the first Set.
    IImage& Image() const;
    const cvHelper::CGrayImage* Record() const;

private:
    BObj::CPtr<IImage> image;
    CCvHelperGrayImage gray;
};

// While one is alive, OpenCV runs its parallel loops on the calling threads
// alone: for callers that run extractions on several threads at once. The
// helper library must be available (ERR_OPENCV_HELPER_NOT_AVAILABLE).
class COpenCvSerialLoops {
public:
    COpenCvSerialLoops();
    ~COpenCvSerialLoops();
    COpenCvSerialLoops(const COpenCvSerialLoops&) = delete;
    COpenCvSerialLoops& operator=(const COpenCvSerialLoops&) = delete;

private:
    void (*end)() = nullptr;
};

// Size 0 becomes -1, a negative angle -1, other angles degrees to radians.
CFeaturePoint ConvertFromCvKeyPoint(const cvHelper::CKeyPoint& point, int classId = 0);
// A negative size becomes 0, a negative angle -1, other angles radians to
// degrees; the class id is dropped.
cvHelper::CKeyPoint ConvertToCvKeyPoint(const CFeaturePoint& point);
// All points converted, packed.
void ConvertToCvKeyPoints(const BObj::CArray<CFeaturePoint>& points, BObj::CArray<cvHelper::CKeyPoint>& result);

// Appends the detected points of a helper object (GetPointsCount, GetPoint),
// converted with class id 0.
template<class THelper>
void TakeDetectedPoints(const COpenCvObjectHolder<THelper>& helper, BObj::CArray<CFeaturePoint>& points)
{
    const int count = helper.Call([](THelper& h) { return h.GetPointsCount(); });
    for(int i = 0; i < count; ++i) {
        cvHelper::CKeyPoint point{};
        helper.Call([&](THelper& h) { h.GetPoint(&point, i); });
        points.Add(ConvertFromCvKeyPoint(point));
    }
}

} // namespace Image
