#include "CvImage.h"
#include "RunOps.h"
#include "brioobj/Errors.h"
#include <opencv2/imgproc.hpp>

namespace Image::Detail {

namespace {

template<class TReader>
BObj::CPtr<TReader> readerOf(IImage& image)
{
    return BObj::CheckedCast<TReader>(image.GetReader());
}

} // namespace

cv::Mat RunsToMask(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
    const BObj::CPtr<IRLEImageReader> reader = readerOf<IRLEImageReader>(image);
    for(int y = 0; y < height; ++y) {
        const DWORD* words = reader->GetLine(y);
        const int count = CheckRLELine(words, MaxRLELineWords(width), 0, width);
        if(count == 0) {
            reader->ReleaseLine(y);
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        BYTE* row = mask.ptr<BYTE>(y);
        for(int i = 0; i + 1 < count; ++i) {
            std::fill(row + RunStart(words[i]), row + RunEnd(words[i]), BYTE{255});
        }
        reader->ReleaseLine(y);
    }
    return mask;
}

cv::Mat ReadPixels(IImage& image)
{
    const int kind = image.GetKind();
    if(kind == IK_BlackWhite) {
        return RunsToMask(image);
    }
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    const int channels = kind == IK_Color ? 3 : 1;
    cv::Mat pixels(height, width, channels == 3 ? CV_8UC3 : CV_8UC1);
    const auto copyLines = [&](auto reader) {
        for(int y = 0; y < height; ++y) {
            const BYTE* line = reader->GetLine(y);
            std::copy(line, line + static_cast<std::size_t>(width) * channels, pixels.ptr<BYTE>(y));
            reader->ReleaseLine(y);
        }
    };
    if(kind == IK_Gray) {
        copyLines(readerOf<IGrayImageReader>(image));
    } else if(kind == IK_Color) {
        copyLines(readerOf<IRGBImageReader>(image));
    } else {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return pixels;
}

namespace {

int MatTypeOf(int kind)
{
    if(kind == IK_Gray) {
        return CV_8UC1;
    }
    if(kind != IK_Color) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return CV_8UC3;
}

// The matrix over the lines of one of this module's gray or colour images.
cv::Mat LinesOf(CImageObject& image)
{
    return cv::Mat(image.Height(), image.Width(), MatTypeOf(image.GetKind()), image.PixelBlock(),
        static_cast<std::size_t>(image.LineLength()));
}

} // namespace

cv::Mat ViewPixels(IImage& image)
{
    auto* own = dynamic_cast<CImageObject*>(&image);
    if(own == nullptr || image.GetKind() == IK_BlackWhite) {
        return ReadPixels(image);
    }
    return LinesOf(*own);
}

cv::Mat NewImagePixels(BObj::CPtr<IImage>& image, int kind, int width, int height, int horizontalResolution,
    int verticalResolution)
{
    MatTypeOf(kind);
    const BObj::CPtr<CImageObject> made = NewImage(kind, width, height, horizontalResolution, verticalResolution);
    image = BObj::CPtr<IImage>(made.Ptr());
    return LinesOf(*made);
}

BObj::CPtr<IImage> MakeImage(const cv::Mat& pixels, int kind, int horizontalResolution, int verticalResolution)
{
    const BObj::CPtr<CImageObject> image = NewImage(kind, pixels.cols, pixels.rows, horizontalResolution, verticalResolution);
    if(kind == IK_BlackWhite) {
        if(pixels.type() != CV_8UC1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        for(int y = 0; y < pixels.rows; ++y) {
            const BYTE* row = pixels.ptr<BYTE>(y);
            CRunList runs;
            int x = 0;
            while(x < pixels.cols) {
                while(x < pixels.cols && row[x] == 0) {
                    ++x;
                }
                const int start = x;
                while(x < pixels.cols && row[x] != 0) {
                    ++x;
                }
                AddRun(runs, start, x);
            }
            std::vector<DWORD> words;
            AppendEncodedLine(runs, words);
            image->SetRunLine(y, std::move(words));
        }
    } else {
        if(pixels.type() != (kind == IK_Color ? CV_8UC3 : CV_8UC1)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        for(int y = 0; y < pixels.rows; ++y) {
            const BYTE* row = pixels.ptr<BYTE>(y);
            std::copy(row, row + image->LineLength(), image->PixelLine(y));
        }
    }
    return BObj::CPtr<IImage>(image.Ptr());
}

cv::Mat ReadAsGray(IImage& image)
{
    cv::Mat pixels = ReadPixels(image);
    if(image.GetKind() == IK_Color) {
        cv::Mat gray;
        cv::cvtColor(pixels, gray, cv::COLOR_BGR2GRAY);
        return 255 - gray;
    }
    return pixels;
}

} // namespace Image::Detail
