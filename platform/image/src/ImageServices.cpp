// "Image.ImageServices" and "Image.ImagesCreator": new images, copies,
// pasting and image files (ImageFiles.h).
#include "CvImage.h"
#include "ImageArchive.h"
#include "ImageFiles.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace Image {

namespace Detail {

namespace {

// Gives access to the lines and metadata setter that IImage does not offer. An image of another
// implementation is an internal error, so canvases passed to PasteImage must come from this
// module.
CImageObject& ownImage(IImage& image)
{
    CImageObject* own = dynamic_cast<CImageObject*>(&image);
    if(own == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return *own;
}

void checkFlags(int flags)
{
    // Clears the one permitted bit and refuses whatever remains, so 0 and ICF_Writable pass and a
    // combination with another bit does not.
    if((flags & ~ICF_Writable) != 0) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

// A new image of the pixels with the image's resolutions and metadata.
BObj::CPtr<IImage> imageLike(IImage& image, const cv::Mat& pixels, int kind)
{
    // The kind is a separate argument because ConvertImage keeps a colour image's resolutions and
    // metadata while its pixels become gray.
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const BObj::CPtr<IImage> result = MakeImage(pixels, kind, info->GetHorizontalResolution(),
        info->GetVerticalResolution());
    const BObj::CPtr<IMetadataQueryReader> metadata = info->GetMetadataQueryReader();
    if(!metadata.IsNull()) {
        // The metadata reader is shared: both images' information then refers to the same object.
        ownImage(*result).SetMetadata(metadata.Ptr());
    }
    return result;
}

// The creating methods end in NewImage, which checks kind, size and resolution for them. Methods
// with a `result` assign it last, so a call that raises an error leaves the caller's pointer as it
// was.
class CImageServices : public IImageServices {
public:
    void CreateImage(BObj::CPtr<IImage>& result, int kind, int width, int height,
        int horizontalResolution, int verticalResolution) override
    {
        // The temporary pointer owns the new image until the statement ends, by which time
        // `result` holds it as well.
        result = NewImage(kind, width, height, horizontalResolution, verticalResolution).Ptr();
    }
    void CreateColorImage(BObj::CPtr<IImage>& result, int width, int height,
        int horizontalResolution, int verticalResolution) override
    {
        CreateImage(result, IK_Color, width, height, horizontalResolution, verticalResolution);
    }
    void CreateFetchedGrayImage(BObj::CPtr<IImage>& result, const IImageInfo& info, IGrayImageFetcher* fetcher) override
    {
        // The kind in `info` is not looked at: the image is gray whatever it says. Lines are
        // fetched on first access, and SetFetcher refuses a null fetcher.
        BObj::CPtr<CImageObject> image = NewImage(IK_Gray, info.GetWidth(), info.GetHeight(),
            info.GetHorizontalResolution(), info.GetVerticalResolution());
        image->SetFetcher(fetcher);
        result = image.Ptr();
    }
    void CreateGrayImageWithResolution(BObj::CPtr<IImage>& result, int width, int height,
        int horizontalResolution, int verticalResolution, int initialValue, int /*flags*/) override
    {
        if(initialValue < 0 || initialValue > 255) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        BObj::CPtr<CImageObject> image = NewImage(IK_Gray, width, height, horizontalResolution, verticalResolution);
        // The value is darkness, 0 white and 255 black. A new gray image is already 0 throughout,
        // so that value needs no second pass.
        if(initialValue != 0) {
            image->FillValue(static_cast<BYTE>(initialValue));
        }
        result = image.Ptr();
    }
    void CreateColorImageWithFlags(BObj::CPtr<IImage>& result, int width, int height, int resolution,
        int flags) override
    {
        checkFlags(flags);
        CreateImage(result, IK_Color, width, height, resolution, resolution);
    }
    void CreateGrayImage(BObj::CPtr<IImage>& result, int width, int height, int resolution, int /*flags*/) override
    {
        CreateImage(result, IK_Gray, width, height, resolution, resolution);
    }
    void CreateImageLike(BObj::CPtr<IImage>& result, const IImageInfo& info) override
    {
        // Size, kind and resolutions are taken over, but not the metadata in `info`; CopyImage is
        // the way to keep that.
        CreateImage(result, info.GetImageKind(), info.GetWidth(), info.GetHeight(),
            info.GetHorizontalResolution(), info.GetVerticalResolution());
    }
    void CreateBlackWhiteImage(BObj::CPtr<IImage>& result, int width, int height, int resolution) override
    {
        CreateImage(result, IK_BlackWhite, width, height, resolution, resolution);
    }
    void CopyImage(BObj::CPtr<IImage>& result, IImage& image) override
    {
        result = imageLike(image, ReadPixels(image), image.GetKind());
    }
    // Brings the pixels into the canvas's own form, cuts them to the canvas and overwrites what
    // lies there. A gray or colour canvas accepts an image of another kind and converts it; a
    // black-and-white canvas accepts only its own kind, as nothing here picks a threshold.
    void PasteImage(IImage& image, IImage& canvas, const BObj::CPoint& at, int mode) override
    {
        if(mode != 0) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CImageObject& target = ownImage(canvas);
        cv::Mat pixels;
        switch(target.GetKind()) {
            case IK_Color: {
                pixels = ReadPixels(image);
                if(image.GetKind() != IK_Color) {
                    // Gray and black-and-white hold darkness; colour brightness.
                    cv::cvtColor(255 - pixels, pixels, cv::COLOR_GRAY2BGR);
                }
                break;
            }
            case IK_Gray:
                pixels = ReadAsGray(image);
                break;
            default:
                if(image.GetKind() != IK_BlackWhite) {
                    BObj::GenerateInternalError(__FILE__, __LINE__);
                }
                pixels = ReadPixels(image);
                break;
        }
        const cv::Rect canvasRect(0, 0, target.Width(), target.Height());
        // The intersection of both rectangles, so `at` may be negative or reach past the edge. An
        // image 100 wide at x = -10 on a canvas 50 wide gives x = 0 and width 50.
        const cv::Rect placed = cv::Rect(at.x, at.y, pixels.cols, pixels.rows) & canvasRect;
        // An image wholly outside the canvas is no error; the canvas stays unchanged.
        if(placed.empty()) {
            return;
        }
        // Moves the cut back into the image's own coordinates: in the case above, 0 - (-10) = 10,
        // so columns 10 to 59 are pasted.
        const cv::Mat part = pixels(cv::Rect(placed.x - at.x, placed.y - at.y, placed.width, placed.height));
        if(target.GetKind() == IK_BlackWhite) {
            // Runs cannot be overwritten at single columns, so the canvas is unpacked into pixels,
            // pasted into and encoded again.
            cv::Mat mask = ReadPixels(canvas);
            // copyTo writes into the mask itself only because the target area has the same size
            // and type; otherwise it would allocate a new matrix and leave the mask alone.
            part.copyTo(mask(placed));
            const BObj::CPtr<IImage> merged = MakeImage(mask, IK_BlackWhite, 0, 0);
            CImageObject& source = ownImage(*merged);
            // Only the rows the paste touched are put back. The merged image serves for its runs
            // alone, so its resolution of 0 does not reach the canvas.
            for(int y = placed.y; y < placed.y + placed.height; ++y) {
                target.SetRunLine(y, source.RunLine(y));
            }
            return;
        }
        // 3 for a colour canvas and 1 for a gray one, so column 10 starts at byte 30 or byte 10 of
        // the line.
        const int bytes = static_cast<int>(part.elemSize());
        for(int y = 0; y < placed.height; ++y) {
            const BYTE* row = part.ptr<BYTE>(y);
            // PixelLine fetches an unfilled line of a fetched canvas before the copy, so the
            // columns beside the pasted part hold the fetched pixels.
            std::copy(row, row + static_cast<std::size_t>(placed.width) * bytes,
                target.PixelLine(placed.y + y) + static_cast<std::size_t>(placed.x) * bytes);
            target.MarkFilled(placed.y + y);
        }
    }
    void CreateFilledGrayImage(BObj::CPtr<IImage>& result, int width, int height, int resolution,
        int value) override
    {
        CreateGrayImageWithResolution(result, width, height, resolution, resolution, value, 0);
    }
    void LoadImage(BObj::CPtr<IImage>& result, const BObj::CUnicodeString& path) override
    {
        const std::filesystem::path file(BObj::Utf16ToUtf8(path.View()));
        std::ifstream stream(file, std::ios::binary);
        if(!stream) {
            // The stream does not say why opening failed, so the file's existence decides between
            // the two errors.
            BObj::ThrowFileException(std::filesystem::exists(file) ? BObj::FE_AccessDenied : BObj::FE_NotFound, path);
        }
        // The decoders need the whole file in one block. The extra parentheses around the first
        // iterator keep the line from being read as a function declaration.
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if(stream.bad()) {
            BObj::ThrowFileException(BObj::FE_Generic, path);
        }
        result = DecodeImageFile(bytes.data(), bytes.size(), path);
    }
    void LoadImageFromMemory(BObj::CPtr<IImage>& result, const BYTE* data, int size,
        const BObj::CUnicodeString& name) override
    {
        // A negative size counts as empty; cast directly, -1 would become the largest size_t
        // value.
        result = DecodeImageFile(data, static_cast<std::size_t>(std::max(size, 0)), name);
    }
    void SaveImage(IImage& image, const BObj::CUnicodeString& path) override
    {
        // Encoding comes before any file is touched, so an image that cannot be encoded leaves the
        // old file in place.
        const std::vector<BYTE> bytes = EncodeImageFile(image, path);
        const std::filesystem::path file(BObj::Utf16ToUtf8(path.View()));
        std::filesystem::path temporary = file;
        // The bytes go to a neighbour of the target first, as a rename works only within one file
        // system. Process 42 saving a.png writes a.png.part42; the number keeps processes that
        // save to the same path apart.
        temporary += ".part" + std::to_string(::getpid());
        {
            std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
            stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Closing writes out what is still buffered, so it must come before the test. A failed
            // open, write or close leaves the stream in a failed state, and the one test below
            // covers all three.
            stream.close();
            if(!stream) {
                std::error_code ignored;
                // The overload with an error code does not throw, so a failed removal cannot
                // replace the file error raised next.
                std::filesystem::remove(temporary, ignored);
                BObj::ThrowFileException(BObj::FE_Generic, path);
            }
        }
        std::error_code error;
        // Replaces an existing file in one step: others who open the path find the old content or
        // the complete new one.
        std::filesystem::rename(temporary, file, error);
        if(error) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            BObj::ThrowFileException(BObj::FE_AccessDenied, path);
        }
    }
    void SaveImageToMemory(IImage& image, const BObj::CUnicodeString& extension, BObj::CArray<BYTE>& bytes) override
    {
        // Encoded before the array is emptied, so the caller's bytes survive an encoding error.
        const std::vector<BYTE> encoded = EncodeImageFile(image, extension);
        bytes.DeleteAll();
        bytes.Add(encoded.data(), static_cast<int>(encoded.size()));
    }
    void CopyImageWithFlags(BObj::CPtr<IImage>& result, IImage& image, int flags) override
    {
        checkFlags(flags);
        CopyImage(result, image);
    }
    void ConvertImage(BObj::CPtr<IImage>& result, IImage& image, int imageCode) override
    {
        if(imageCode != IC_Gray8) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        cv::Mat gray;
        GuardPixelWork([&] { gray = ReadAsGray(image); });
        // Called with the gray kind, not the image's own, while resolutions and metadata carry
        // over from the source.
        result = imageLike(image, gray, IK_Gray);
    }
    void StoreImageToArchive(BObj::CArchive& archive, IImage& image, bool pack) override
    {
        WriteImageRecord(archive, image, pack);
    }
    void LoadImageFromArchive(BObj::CPtr<IImage>& result, BObj::CArchive& archive) override
    {
        result = ReadImageRecord(archive);
    }
    void StoreRegionToArchive(BObj::CArchive& archive, const IRegion& region) override
    {
        WriteRegionRecord(archive, region);
    }
    void LoadRegionFromArchive(BObj::CPtr<IRegion>& result, BObj::CArchive& archive) override
    {
        result = ReadRegionRecord(archive);
    }
    void CreateBlackWhiteImageLike(BObj::CPtr<IImage>& result, const IImageInfo& info, int value) override
    {
        if(value != 0 && value != 1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        BObj::CPtr<CImageObject> image = NewImage(IK_BlackWhite, info.GetWidth(), info.GetHeight(),
            info.GetHorizontalResolution(), info.GetVerticalResolution());
        // Here 0 is black and 1 is white, the reverse of gray darkness. White needs no work, as
        // rows without words already read as white.
        if(value == 0) {
            // One run over the whole width, then the terminator; SetRunLine takes its argument by
            // value, so each row gets its own copy. NewImage has checked the width against
            // RLEColumnLimit by now.
            const std::vector<DWORD> black = {MakeRunWord(0, info.GetWidth()), RLETerminator};
            for(int y = 0; y < info.GetHeight(); ++y) {
                image->SetRunLine(y, black);
            }
        }
        result = image.Ptr();
    }
    void CreateBlankImage(BObj::CPtr<IImage>& result, int width, int height, int resolution, bool color) override
    {
        // Blank means white in both kinds, as the new image starts: darkness 0 in gray, brightness
        // 255 in colour.
        CreateImage(result, color ? IK_Color : IK_Gray, width, height, resolution, resolution);
    }
    bool NeedsGrayConversion(IImage& image) override
    {
        return image.GetKind() != IK_Gray;
    }
};

// Makes images of the same class as CImageServices does, but its CreateImage takes the kind after
// the resolution, so calls cannot be moved between the two unchanged.
class CImagesCreator : public IImagesCreator {
public:
    void CreateImage(BObj::CPtr<IImage>& result, int width, int height, int resolution, int kind, int /*flags*/) override
    {
        result = NewImage(kind, width, height, resolution, resolution).Ptr();
    }
    void CreateColorImage(BObj::CPtr<IImage>& result, int width, int height, int resolution,
        const CImageCreationParams& params, int kind, int flags) override
    {
        if(kind != IK_Color) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        checkFlags(flags);
        BObj::CPtr<CImageObject> image = NewImage(IK_Color, width, height, resolution, resolution);
        // Blue first, the order in which colour lines are stored.
        const BYTE color[3] = {params.Blue, params.Green, params.Red};
        for(int y = 0; y < height; ++y) {
            BYTE* line = image->PixelLine(y);
            for(int x = 0; x < width; ++x) {
                // Pixel x starts at byte 3 * x, so pixel 5 fills bytes 15 to 17. The index is
                // widened before the multiplication.
                std::copy(color, color + 3, line + 3 * static_cast<std::size_t>(x));
            }
        }
        result = image.Ptr();
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CImageServices, u"Image.ImageServices");
BOBJ_REGISTER_CLASS(CImagesCreator, u"Image.ImagesCreator");

} // namespace Detail

} // namespace Image
