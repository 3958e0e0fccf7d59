// "Image.ImageServices" and "Image.ImagesCreator": new images, copies,
// pasting and image files through the codec library.
#include "CvImage.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <unistd.h>

namespace Image {

const BObj::CError ERR_IMAGE_FILE_DAMAGED("ERR_IMAGE_FILE_DAMAGED");
const BObj::CError ERR_IMAGE_FILE_FORMAT_UNSUPPORTED("ERR_IMAGE_FILE_FORMAT_UNSUPPORTED");

namespace Detail {

namespace {

const BObj::CMessageTextsRegistration imageFileMessageTexts{
    {"ERR_IMAGE_FILE_DAMAGED", u"The image file '%1' is damaged or cannot be decoded"},
    {"ERR_IMAGE_FILE_FORMAT_UNSUPPORTED",
        u"The image file '%1' has a format that is not supported (PNG, JPEG, BMP and TIFF are)"},
};

// The codec extension of a file name, or empty when unsupported.
std::string codecExtension(const BObj::CUnicodeString& path)
{
    const int dot = path.ReverseFind(u'.');
    if(dot < 0) {
        return {};
    }
    BObj::CUnicodeString extension = path.Mid(dot);
    extension.MakeLower();
    static const char16_t* const known[] = {u".png", u".jpg", u".jpeg", u".bmp", u".tif", u".tiff"};
    for(const char16_t* name : known) {
        if(extension == name) {
            return BObj::Utf16ToUtf8(extension.View());
        }
    }
    return {};
}

// What a file holds, brought to the module's image kinds.
BObj::CPtr<IImage> imageFromDecoded(cv::Mat decoded)
{
    if(decoded.depth() == CV_16U) {
        decoded.convertTo(decoded, CV_8U, 1.0 / 257.0);
    } else if(decoded.depth() != CV_8U) {
        return nullptr;
    }
    switch(decoded.channels()) {
        case 1:
            return MakeImage(255 - decoded, IK_Gray, 0, 0);
        case 2: {
            // Gray with alpha: the gray channel.
            cv::Mat gray;
            cv::extractChannel(decoded, gray, 0);
            return MakeImage(255 - gray, IK_Gray, 0, 0);
        }
        case 3:
            return MakeImage(decoded, IK_Color, 0, 0);
        case 4: {
            cv::Mat color;
            cv::cvtColor(decoded, color, cv::COLOR_BGRA2BGR);
            return MakeImage(color, IK_Color, 0, 0);
        }
        default:
            return nullptr;
    }
}

// The file starts as a PNG, JPEG, BMP or TIFF file does.
bool hasKnownSignature(const BYTE* data, int size)
{
    const auto startsWith = [&](std::initializer_list<int> bytes) {
        if(size < static_cast<int>(bytes.size())) {
            return false;
        }
        int i = 0;
        for(const int b : bytes) {
            if(data[i++] != b) {
                return false;
            }
        }
        return true;
    };
    return startsWith({0x89, 'P', 'N', 'G'}) || startsWith({0xFF, 0xD8, 0xFF}) || startsWith({'B', 'M'})
        || startsWith({'I', 'I', 0x2A, 0}) || startsWith({'M', 'M', 0, 0x2A});
}

// Whether a JPEG stream reaches its end marker. The codec decodes a cut
// stream without complaint (the missing part comes out gray), so the marker
// structure is walked first: segments by their lengths, entropy-coded data
// up to the next marker. Only a stream that runs out before the end marker
// counts as cut; anything else is left to the codec.
bool isJpegStreamComplete(const BYTE* data, int size)
{
    int position = 2; // after the start marker
    for(;;) {
        if(position >= size || data[position] != 0xFF) {
            return position < size;
        }
        while(position < size && data[position] == 0xFF) {
            ++position;
        }
        if(position >= size) {
            return false;
        }
        const int marker = data[position++];
        if(marker == 0xD9) {
            return true;
        }
        if(marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;
        }
        if(size - position < 2) {
            return false;
        }
        const int length = (data[position] << 8) | data[position + 1];
        if(length < 2) {
            return true;
        }
        if(size - position < length) {
            return false;
        }
        position += length;
        if(marker != 0xDA) {
            continue;
        }
        // Entropy-coded data: 0xFF is followed by 0 (a stuffed byte), a
        // restart marker, fill bytes or the next marker.
        for(;;) {
            if(size - position < 2) {
                return false;
            }
            if(data[position] != 0xFF) {
                ++position;
                continue;
            }
            const int next = data[position + 1];
            if(next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                position += 2;
            } else if(next == 0xFF) {
                ++position;
            } else {
                break;
            }
        }
    }
}

BObj::CPtr<IImage> decodeImage(const BYTE* data, int size, const BObj::CUnicodeString& name)
{
    if(data == nullptr || size <= 0) {
        BObj::GenerateCheck(ERR_IMAGE_FILE_DAMAGED, name);
    }
    if(size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && !isJpegStreamComplete(data, size)) {
        BObj::GenerateCheck(ERR_IMAGE_FILE_DAMAGED, name);
    }
    const cv::Mat bytes(1, size, CV_8UC1, const_cast<BYTE*>(data));
    cv::Mat decoded;
    try {
        decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    } catch(const cv::Exception&) {
        decoded.release();
    }
    if(decoded.empty()) {
        BObj::GenerateCheck(hasKnownSignature(data, size) ? ERR_IMAGE_FILE_DAMAGED : ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, name);
    }
    BObj::CPtr<IImage> image = imageFromDecoded(decoded);
    if(image.IsNull()) {
        BObj::GenerateCheck(ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, name);
    }
    return image;
}

// The pixels as a file holds them: gray brightness, colour as is,
// black-and-white as two levels (black 0, white 255).
cv::Mat filePixels(IImage& image)
{
    const cv::Mat pixels = ReadPixels(image);
    if(image.GetKind() == IK_Color) {
        return pixels;
    }
    return 255 - pixels;
}

std::vector<BYTE> encodeImage(IImage& image, const std::string& extension, const BObj::CUnicodeString& name)
{
    if(extension.empty()) {
        BObj::GenerateCheck(ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, name);
    }
    std::vector<int> options;
    if(extension == ".png" && image.GetKind() == IK_BlackWhite) {
        options = {cv::IMWRITE_PNG_BILEVEL, 1};
    }
    std::vector<BYTE> bytes;
    bool written = false;
    try {
        written = cv::imencode(extension, filePixels(image), bytes, options);
    } catch(const cv::Exception&) {
        written = false;
    }
    if(!written) {
        BObj::GenerateCheck(ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, name);
    }
    return bytes;
}

CImageObject& ownImage(IImage& image)
{
    CImageObject* own = dynamic_cast<CImageObject*>(&image);
    if(own == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return *own;
}

class CImageServices : public IImageServices {
public:
    void CreateImage(BObj::CPtr<IImage>& result, int kind, int width, int height,
        int horizontalResolution, int verticalResolution) override
    {
        result = NewImage(kind, width, height, horizontalResolution, verticalResolution).Ptr();
    }
    void CreateColorImage(BObj::CPtr<IImage>& result, int width, int height,
        int horizontalResolution, int verticalResolution) override
    {
        CreateImage(result, IK_Color, width, height, horizontalResolution, verticalResolution);
    }
    void CreateFetchedGrayImage(BObj::CPtr<IImage>& result, const IImageInfo& info, IGrayImageFetcher* fetcher) override
    {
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
        if(initialValue != 0) {
            image->FillValue(static_cast<BYTE>(initialValue));
        }
        result = image.Ptr();
    }
    void CreateGrayImage(BObj::CPtr<IImage>& result, int width, int height, int resolution, int /*flags*/) override
    {
        CreateImage(result, IK_Gray, width, height, resolution, resolution);
    }
    void CreateImageLike(BObj::CPtr<IImage>& result, const IImageInfo& info) override
    {
        CreateImage(result, info.GetImageKind(), info.GetWidth(), info.GetHeight(),
            info.GetHorizontalResolution(), info.GetVerticalResolution());
    }
    void CreateBlackWhiteImage(BObj::CPtr<IImage>& result, int width, int height, int resolution) override
    {
        CreateImage(result, IK_BlackWhite, width, height, resolution, resolution);
    }
    void CopyImage(BObj::CPtr<IImage>& result, IImage& image) override
    {
        const BObj::CPtr<IImageInfo> info = image.GetInfo();
        result = MakeImage(ReadPixels(image), image.GetKind(), info->GetHorizontalResolution(),
            info->GetVerticalResolution());
    }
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
        const cv::Rect placed = cv::Rect(at.x, at.y, pixels.cols, pixels.rows) & canvasRect;
        if(placed.empty()) {
            return;
        }
        const cv::Mat part = pixels(cv::Rect(placed.x - at.x, placed.y - at.y, placed.width, placed.height));
        if(target.GetKind() == IK_BlackWhite) {
            cv::Mat mask = ReadPixels(canvas);
            part.copyTo(mask(placed));
            const BObj::CPtr<IImage> merged = MakeImage(mask, IK_BlackWhite, 0, 0);
            CImageObject& source = ownImage(*merged);
            for(int y = placed.y; y < placed.y + placed.height; ++y) {
                target.SetRunLine(y, source.RunLine(y));
            }
            return;
        }
        const int bytes = static_cast<int>(part.elemSize());
        for(int y = 0; y < placed.height; ++y) {
            const BYTE* row = part.ptr<BYTE>(y);
            std::copy(row, row + static_cast<std::size_t>(placed.width) * bytes,
                target.PixelLine(placed.y + y) + static_cast<std::size_t>(placed.x) * bytes);
            target.MarkFilled(placed.y + y);
        }
    }
    void LoadImage(BObj::CPtr<IImage>& result, const BObj::CUnicodeString& path) override
    {
        const std::filesystem::path file(BObj::Utf16ToUtf8(path.View()));
        std::ifstream stream(file, std::ios::binary);
        if(!stream) {
            BObj::ThrowFileException(std::filesystem::exists(file) ? BObj::FE_AccessDenied : BObj::FE_NotFound, path);
        }
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if(stream.bad()) {
            BObj::ThrowFileException(BObj::FE_Generic, path);
        }
        if(bytes.size() > static_cast<std::size_t>(INT_MAX)) {
            BObj::GenerateCheck(ERR_IMAGE_FILE_FORMAT_UNSUPPORTED, path);
        }
        result = decodeImage(bytes.data(), static_cast<int>(bytes.size()), path);
    }
    void LoadImageFromMemory(BObj::CPtr<IImage>& result, const BYTE* data, int size,
        const BObj::CUnicodeString& name) override
    {
        result = decodeImage(data, size, name);
    }
    void SaveImage(IImage& image, const BObj::CUnicodeString& path) override
    {
        const std::vector<BYTE> bytes = encodeImage(image, codecExtension(path), path);
        const std::filesystem::path file(BObj::Utf16ToUtf8(path.View()));
        std::filesystem::path temporary = file;
        temporary += ".part" + std::to_string(::getpid());
        {
            std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
            stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            stream.close();
            if(!stream) {
                std::error_code ignored;
                std::filesystem::remove(temporary, ignored);
                BObj::ThrowFileException(BObj::FE_Generic, path);
            }
        }
        std::error_code error;
        std::filesystem::rename(temporary, file, error);
        if(error) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            BObj::ThrowFileException(BObj::FE_AccessDenied, path);
        }
    }
    void SaveImageToMemory(IImage& image, const BObj::CUnicodeString& extension, BObj::CArray<BYTE>& bytes) override
    {
        const std::vector<BYTE> encoded = encodeImage(image, codecExtension(extension), extension);
        bytes.DeleteAll();
        bytes.Add(encoded.data(), static_cast<int>(encoded.size()));
    }
};

class CImagesCreator : public IImagesCreator {
public:
    void CreateImage(BObj::CPtr<IImage>& result, int width, int height, int resolution, int kind, int /*flags*/) override
    {
        result = NewImage(kind, width, height, resolution, resolution).Ptr();
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CImageServices, u"Image.ImageServices");
BOBJ_REGISTER_CLASS(CImagesCreator, u"Image.ImagesCreator");

} // namespace Detail

} // namespace Image
