// Helpers of the filter tests: images to and from OpenCV matrices, a rendered
// text page, parameter objects through their archive.
#pragma once
#include "ImageTestSupport.h"
#include "TextPageRenderer.h"
#include "image/SettingErrors.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <cstdint>
#include <string>

namespace ImageTest {

// Gray: darkness (CV_8UC1); colour: blue, green, red (CV_8UC3);
// black-and-white: 255 where black.
inline cv::Mat MatOf(Image::IImage& image)
{
    const CPtr<Image::IImageInfo> info = image.GetInfo();
    if(image.GetKind() == Image::IK_BlackWhite) {
        const std::vector<std::string> rows = RowsOf(image);
        cv::Mat mask(info->GetHeight(), info->GetWidth(), CV_8UC1, cv::Scalar(0));
        for(int y = 0; y < mask.rows; ++y) {
            for(int x = 0; x < mask.cols; ++x) {
                mask.at<BYTE>(y, x) = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? 255 : 0;
            }
        }
        return mask;
    }
    const std::vector<BYTE> bytes = PixelsOf(image);
    const cv::Mat wrapped(info->GetHeight(), info->GetWidth(), image.GetKind() == Image::IK_Color ? CV_8UC3 : CV_8UC1,
        const_cast<BYTE*>(bytes.data()));
    return wrapped.clone();
}

inline CPtr<Image::IImage> ImageOf(const cv::Mat& pixels, int kind)
{
    if(kind == Image::IK_BlackWhite) {
        std::vector<std::string> rows(static_cast<std::size_t>(pixels.rows));
        for(int y = 0; y < pixels.rows; ++y) {
            std::string& row = rows[static_cast<std::size_t>(y)];
            for(int x = 0; x < pixels.cols; ++x) {
                row += pixels.at<BYTE>(y, x) != 0 ? '#' : '.';
            }
        }
        return MakeBlackWhiteImage(rows);
    }
    const cv::Mat continuous = pixels.clone();
    return MakePixelImage(kind, pixels.cols, pixels.rows,
        std::vector<BYTE>(continuous.data, continuous.data + continuous.total() * continuous.elemSize()));
}

// The darkness of a rendered page of text (dark letters on light paper).
inline cv::Mat PageDarkness(int width, int height, int pixelSize)
{
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(width, height, pixelSize, RegionTests::FindPageFont());
    EXPECT_FALSE(page.Glyphs.empty()) << "the page is too small for a line of text";
    const cv::Mat brightness(height, width, CV_8UC1, const_cast<std::uint8_t*>(page.Pixels.data()));
    return cv::Mat(255 - brightness);
}

// The darkness of a rendered page as a phone photographs it: light falling
// off from one corner, a slight blur, sensor noise and the 8 x 8 blocks of a
// JPEG file (the cosine transform of each whole block with its coefficients
// quantised, coarser with frequency).
inline cv::Mat PhotographedPage(int width, int height, int pixelSize, std::uint64_t seed)
{
    const cv::Mat page = PageDarkness(width, height, pixelSize);
    cv::Mat shaded(page.size(), CV_32F);
    for(int y = 0; y < page.rows; ++y) {
        for(int x = 0; x < page.cols; ++x) {
            const float light = 1.0F - 0.5F * static_cast<float>(x + y) / static_cast<float>(page.cols + page.rows);
            shaded.at<float>(y, x) = 255.0F - (255.0F - page.at<BYTE>(y, x)) * light;
        }
    }
    cv::GaussianBlur(shaded, shaded, cv::Size(0, 0), 0.8);
    cv::Mat noise(page.size(), CV_32F);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 7);
    shaded += noise;
    for(int top = 0; top + 8 <= shaded.rows; top += 8) {
        for(int left = 0; left + 8 <= shaded.cols; left += 8) {
            cv::Mat block = shaded(cv::Rect(left, top, 8, 8));
            cv::Mat coefficients;
            cv::dct(block, coefficients);
            for(int v = 0; v < 8; ++v) {
                for(int u = 0; u < 8; ++u) {
                    const float step = 4.0F + 3.0F * static_cast<float>(u + v);
                    float& c = coefficients.at<float>(v, u);
                    c = step * std::round(c / step);
                }
            }
            cv::idct(coefficients, block);
        }
    }
    cv::Mat photographed;
    shaded.convertTo(photographed, CV_8U);
    return photographed;
}

#define IMAGE_TEST_REQUIRE_FONT() \
    if(RegionTests::FindPageFont().empty()) GTEST_SKIP() << "no DejaVu font installed"

// The object stored and loaded back through the archive.
template<class T>
CPtr<T> StoredAndLoaded(T* object)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(object);
    }
    file.SeekToBegin();
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return BObj::CheckedCast<T>(archive.ReadObject());
}

// The stored bytes of the object.
inline std::vector<BYTE> StoredBytes(BObj::IObject* object)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(object);
    }
    return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Loading stored bytes.
inline CPtr<BObj::IObject> LoadBytes(const std::vector<BYTE>& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return archive.ReadObject();
}

// Runs the call, which must raise ERR_IMAGE_SETTING_OUT_OF_RANGE naming the setting.
template<class TCall>
void ExpectSettingRefused(TCall call, const char16_t* setting)
{
    try {
        call();
        ADD_FAILURE() << "the value was accepted";
    } catch(const BObj::CCheckError& e) {
        EXPECT_TRUE(e.Error() == Image::ERR_IMAGE_SETTING_OUT_OF_RANGE);
        EXPECT_EQ(e.Param(1), setting);
        EXPECT_NE(e.MessageText().Find(setting), -1);
    }
}

// Pixels that differ by more than the tolerance.
inline int CountDifferent(const cv::Mat& a, const cv::Mat& b, int tolerance = 0)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    return cv::countNonZero(difference.reshape(1) > tolerance);
}

} // namespace ImageTest
