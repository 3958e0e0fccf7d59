/*
 * Connects the image code to the OpenCV helper library. Exports are looked up by name in the
 * loaded library, and calls into it run with the helper's memory manager switched in. Images cross
 * as inverted gray copies owned on this side, and key points are converted between the two
 * conventions for size and angle.
 */
#include "features/OpenCvHelper.h"
#include "features/ImageToGray.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <numbers>
#include <new>
#include <string_view>

namespace Image {

BOBJ_ERROR(ERR_OPENCV_HELPER_NOT_AVAILABLE, u"The OpenCV helper library is not available");

namespace {

constexpr int OpenCvHelperLibraryId = 3;
constexpr std::string_view OpenCvNoMemoryText = "(-4:Insufficient memory)";

} // namespace

BObj::CDll& GetOpenCvHelperLibrary()
{
    BObj::CDll* library = nullptr;
    {
        // The holder is released at the end of this block while the library pointer is still used
        // after it; this relies on the image module keeping the library loaded.
        const BObj::CPtr<ThirdParty::ILibraries> libraries =
            BObj::CreateObject<ThirdParty::ILibraries>(u"Image.ThirdPartyLibraries");
        library = libraries->GetLibrary(OpenCvHelperLibraryId);
    }
    if(library == nullptr || !library->IsLoaded()) {
        BObj::GenerateCheck(ERR_OPENCV_HELPER_NOT_AVAILABLE);
    }
    return *library;
}

void RunInCvHelper(BObj::IMemoryManager* manager, const std::function<void()>& call)
{
    BObjAssert(manager != nullptr);
    const BObj::CMemoryManagerSwitcher switcher(manager);
    try {
        call();
    } catch(const BObj::CException&) {
        throw;
    } catch(const std::bad_alloc&) {
        BObj::ThrowMemoryException();
    } catch(const std::exception& e) {
        BObj::Trace("OpenCV helper library: %s\n", e.what());
        // OpenCV reports an allocation it could not make as its error -4.
        if(std::string_view(e.what()).find(OpenCvNoMemoryText) != std::string_view::npos) {
            BObj::ThrowMemoryException();
        }
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

void FindCvHelperExports(const char* createName, const char* releaseName, void*& create, void*& release,
                         BObj::IMemoryManager*& manager)
{
    const BObj::CDll& library = GetOpenCvHelperLibrary();
    create = library.GetProcAddress(createName);
    release = library.GetProcAddress(releaseName);
    // Without its release export an object could only be leaked: neither is made.
    BObjAssert(create != nullptr && release != nullptr);
    manager = GetThirdPartyMemoryManager();
}

COpenCvSerialLoops::COpenCvSerialLoops()
{
    const BObj::CDll& library = GetOpenCvHelperLibrary();
    // Both exports are checked before begin runs, so serial mode is never entered without a way to
    // leave it. If the check fails, the destructor does not run either.
    const auto begin = reinterpret_cast<void (*)()>(library.GetProcAddress(cvHelper::BeginSerialLoopsExport));
    end = reinterpret_cast<void (*)()>(library.GetProcAddress(cvHelper::EndSerialLoopsExport));
    BObjAssert(begin != nullptr && end != nullptr);
    const BObj::CMemoryManagerSwitcher switcher(GetThirdPartyMemoryManager());
    begin();
}

COpenCvSerialLoops::~COpenCvSerialLoops()
{
    const BObj::CMemoryManagerSwitcher switcher(GetThirdPartyMemoryManager());
    end();
}

void CreateCvHelperGrayImage(IImage* image, CCvHelperGrayImage& target)
{
    BObjAssert(image != nullptr && image->GetKind() == IK_Gray);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    BObjAssert(width > 0 && height > 0);
    // Cleared before the buffer is resized, so a failure further down cannot leave the record
    // pointing at old pixels. It is filled in again only after every row is copied.
    target.Record = cvHelper::CGrayImage{0, 0, nullptr};
    target.Pixels.SetSize(width * height);
    const BObj::CPtr<BObj::IObject> readerObject = image->GetReader();
    // A plain pointer into the object held by readerObject, which must therefore stay alive
    // through the loop.
    IGrayImageReader* reader = CastToGrayImageReader(readerObject.Ptr());
    BYTE* out = target.Pixels.GetPtr();
    for(int y = 0; y < height; ++y) {
        const BYTE* row = reader->GetLine(y);
        for(int x = 0; x < width; ++x) {
            *out++ = static_cast<BYTE>(255 - row[x]);
        }
        reader->ReleaseLine(y);
    }
    target.Record = cvHelper::CGrayImage{width, height, target.Pixels.GetPtr()};
}

void CCvHelperImage::Set(IImage* newImage, const CExtractorMemory& memory)
{
    BObjAssert(newImage != nullptr);
    CheckExtractorMemory(memory, *newImage);
    // The copy is built in a local first, so a failed conversion leaves the previous image and its
    // gray copy in place.
    CCvHelperGrayImage copy;
    CreateCvHelperGrayImage(ConvertImageToGray(newImage).Ptr(), copy);
    image = newImage;
    gray.Pixels = std::move(copy.Pixels);
    // The record is rebuilt from the moved buffer, as its data pointer has to match the array that
    // now owns the pixels.
    gray.Record = cvHelper::CGrayImage{copy.Record.width, copy.Record.height, gray.Pixels.GetPtr()};
}

IImage& CCvHelperImage::Image() const
{
    BObjAssert(image != nullptr);
    return *image;
}

const cvHelper::CGrayImage* CCvHelperImage::Record() const
{
    BObjAssert(image != nullptr && gray.Record.data != nullptr);
    return &gray.Record;
}

CFeaturePoint ConvertFromCvKeyPoint(const cvHelper::CKeyPoint& point, int classId)
{
    CFeaturePoint result;
    result.Position = CFloatPoint{point.x, point.y};
    // -1 stands for an unset size or angle on this side. An angle of 90 becomes π/2, while 0 is a
    // real angle and stays 0.
    result.Size = point.size == 0 ? -1.0 : static_cast<double>(point.size);
    result.Angle = point.angle < 0 ? -1.0 : point.angle * std::numbers::pi / 180.0;
    result.Octave = point.octave;
    result.Response = point.response;
    result.ClassId = classId;
    return result;
}

cvHelper::CKeyPoint ConvertToCvKeyPoint(const CFeaturePoint& point)
{
    cvHelper::CKeyPoint result{};
    result.x = static_cast<float>(point.Position.x);
    result.y = static_cast<float>(point.Position.y);
    // An unset size of -1 goes out as 0 and comes back as -1. A size of exactly 0 also comes back
    // as -1, so that value does not survive the round trip.
    result.size = point.Size < 0 ? 0.0f : static_cast<float>(point.Size);
    result.angle = point.Angle < 0 ? -1.0f : static_cast<float>(point.Angle * 180.0 / std::numbers::pi);
    result.response = static_cast<float>(point.Response);
    result.octave = point.Octave;
    return result;
}

void ConvertToCvKeyPoints(const BObj::CArray<CFeaturePoint>& points, BObj::CArray<cvHelper::CKeyPoint>& result)
{
    // Replaces whatever the result held; index i stays the same point in both arrays.
    result.SetSize(points.Size());
    for(int i = 0; i < points.Size(); ++i) {
        result[i] = ConvertToCvKeyPoint(points[i]);
    }
}

} // namespace Image
