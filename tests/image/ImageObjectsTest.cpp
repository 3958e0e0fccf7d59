// Images, their line access and image files.
#include "ImageTestSupport.h"
#include "support/TempFolder.h"
#include "brioobj/Errors.h"
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

using namespace ImageTest;
using Image::IImage;

TEST(ImageObjects, NewImagesAreWhiteAndDescribeThemselves)
{
    CPtr<IImage> gray;
    Services()->CreateGrayImageWithResolution(gray, 5, 3, 200, 100, 0, 0);
    const CPtr<Image::IImageInfo> info = gray->GetInfo();
    EXPECT_EQ(info->GetWidth(), 5);
    EXPECT_EQ(info->GetHeight(), 3);
    EXPECT_EQ(info->GetHorizontalResolution(), 200);
    EXPECT_EQ(info->GetVerticalResolution(), 100);
    EXPECT_EQ(gray->GetKind(), Image::IK_Gray);
    EXPECT_EQ(PixelsOf(*gray), std::vector<BYTE>(15, 0));

    CPtr<IImage> color;
    Services()->CreateColorImage(color, 2, 2, 0, 0);
    EXPECT_EQ(PixelsOf(*color), std::vector<BYTE>(12, 255));

    CPtr<IImage> like;
    Services()->CreateImageLike(like, *MakeBlackWhiteImage({"#..", ".#."})->GetInfo());
    EXPECT_EQ(like->GetKind(), Image::IK_BlackWhite);
    EXPECT_EQ(RowsOf(*like), (std::vector<std::string>{"...", "..."}));

    for(const auto& [w, h] : {std::pair{0, 3}, {3, -1}}) {
        CPtr<IImage> bad;
        EXPECT_THROW(Services()->CreateGrayImage(bad, w, h, 0, 4), BObj::CInternalError);
    }
}

TEST(ImageObjects, ReadersMatchTheKindAndKeepTheImageAlive)
{
    CPtr<BObj::IObject> reader;
    {
        const CPtr<IImage> image = MakePixelImage(Image::IK_Color, 2, 1, {1, 2, 3, 4, 5, 6});
        reader = image->GetReader();
        EXPECT_EQ(dynamic_cast<Image::IGrayImageReader*>(reader.Ptr()), nullptr);
    }
    const CPtr<Image::IRGBImageReader> rgb = BObj::CheckedCast<Image::IRGBImageReader>(reader);
    const BYTE* line = rgb->GetLine(0);
    EXPECT_EQ(std::vector<BYTE>(line, line + 6), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    rgb->ReleaseLine(0);
    // A line released twice, or one outside the image, is a broken precondition.
    EXPECT_THROW(rgb->ReleaseLine(0), BObj::CInternalError);
    EXPECT_THROW(rgb->GetLine(1), BObj::CInternalError);
}

TEST(ImageObjects, RunLineWriterRejectsMalformedLines)
{
    const CPtr<IImage> image = MakeBlackWhiteImage({"##..#...", "........"});
    const CPtr<Image::IRLEImageWriter> writer = BObj::CheckedCast<Image::IRLEImageWriter>(image->GetWriter());
    EXPECT_EQ(writer->GetLineBufferSize(), Image::MaxRLELineWords(8));
    struct CCase {
        std::vector<DWORD> Words;
        bool Valid;
    };
    const std::vector<CCase> cases = {
        {{Image::MakeRunWord(1, 3), Image::MakeRunWord(5, 8), Image::RLETerminator}, true},
        {{Image::MakeRunWord(0, 2), Image::MakeRunWord(2, 4), Image::RLETerminator}, false}, // touching
        {{Image::MakeRunWord(3, 9), Image::RLETerminator}, false},                          // past the width
        {{Image::MakeRunWord(-1, 2), Image::RLETerminator}, false},                         // before column 0
        {{Image::MakeRunWord(4, 4), Image::RLETerminator}, false},                          // empty run
        {{Image::MakeRunWord(0, 1), Image::MakeRunWord(2, 3), Image::MakeRunWord(4, 5), Image::MakeRunWord(6, 7),
            Image::MakeRunWord(7, 8)}, false},                                              // no terminator in the buffer
    };
    for(const CCase& c : cases) {
        DWORD* line = writer->GetLine(1);
        std::copy(c.Words.begin(), c.Words.end(), line);
        if(c.Valid) {
            writer->SetLineEnd(1, line + c.Words.size());
            writer->ReleaseLine(1);
        } else {
            EXPECT_THROW(writer->ReleaseLine(1), BObj::CInternalError);
        }
        // A refused line leaves the stored one as it was.
        EXPECT_EQ(RowsOf(*image)[1], ".##..###");
    }
}

class CCountingFetcher : public Image::IGrayImageFetcher {
public:
    std::vector<int> Calls;
    void FetchLine(int y, Image::IGrayImageWriter* writer) override
    {
        Calls.push_back(y);
        const int first = y / 2 * 2;
        for(int r = first; r < first + 2; ++r) {
            BYTE* line = writer->GetLine(r);
            std::fill(line, line + 3, static_cast<BYTE>(10 * r));
            writer->ReleaseLine(r);
        }
    }
};

TEST(ImageObjects, FetchedImageAsksForEachBlockOnce)
{
    CPtr<IImage> pattern;
    Services()->CreateGrayImage(pattern, 3, 4, 0, 4);
    const CPtr<CCountingFetcher> fetcher(new CCountingFetcher);
    CPtr<IImage> fetched;
    Services()->CreateFetchedGrayImage(fetched, *pattern->GetInfo(), fetcher.Ptr());
    EXPECT_TRUE(fetcher->Calls.empty());
    const CPtr<Image::IGrayImageReader> reader = BObj::CheckedCast<Image::IGrayImageReader>(fetched->GetReader());
    EXPECT_EQ(reader->GetLine(3)[0], 30);
    reader->ReleaseLine(3);
    EXPECT_EQ(reader->GetLine(2)[2], 20);
    reader->ReleaseLine(2);
    EXPECT_EQ(fetcher->Calls, std::vector<int>{3});
    EXPECT_EQ(PixelsOf(*fetched), (std::vector<BYTE>{0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30}));
    EXPECT_EQ(fetcher->Calls, (std::vector<int>{3, 0}));
}

class ImageFiles : public ::testing::Test {
protected:
    TestSupport::CTempFolder temp{"image-files"};
    const std::filesystem::path folder = temp.Root();
    BObj::CUnicodeString PathOf(const char* name) const
    {
        return BObj::CUnicodeString(BObj::Utf8ToUtf16((folder / name).string()));
    }
};

TEST_F(ImageFiles, LosslessFormatsReadBackIdentical)
{
    std::vector<BYTE> gray(7 * 5);
    std::vector<BYTE> color(3 * 7 * 5);
    for(std::size_t i = 0; i < gray.size(); ++i) {
        gray[i] = static_cast<BYTE>(i * 37 % 256);
    }
    for(std::size_t i = 0; i < color.size(); ++i) {
        color[i] = static_cast<BYTE>(i * 53 % 256);
    }
    const CPtr<IImage> images[] = {MakePixelImage(Image::IK_Gray, 7, 5, gray), MakePixelImage(Image::IK_Color, 7, 5, color)};
    for(const char* name : {"a.png", "a.bmp", "a.tif"}) {
        for(const CPtr<IImage>& image : images) {
            Services()->SaveImage(*image, PathOf(name));
            CPtr<IImage> loaded;
            Services()->LoadImage(loaded, PathOf(name));
            EXPECT_EQ(loaded->GetKind(), image->GetKind()) << name;
            EXPECT_EQ(PixelsOf(*loaded), PixelsOf(*image)) << name;
        }
    }
    // Black-and-white images go out as two levels and come back as gray darkness.
    Services()->SaveImage(*MakeBlackWhiteImage({"#.#", ".#."}), PathOf("bw.png"));
    CPtr<IImage> loaded;
    Services()->LoadImage(loaded, PathOf("bw.png"));
    EXPECT_EQ(PixelsOf(*loaded), (std::vector<BYTE>{255, 0, 255, 0, 255, 0}));
}

TEST_F(ImageFiles, WhitePageReadsAsZero)
{
    // The file holds brightness 255 everywhere: the codec's white.
    CPtr<IImage> page;
    Services()->CreateGrayImage(page, 16, 16, 300, 4);
    Services()->SaveImage(*page, PathOf("page.jpg"));
    CPtr<IImage> loaded;
    Services()->LoadImage(loaded, PathOf("page.jpg"));
    EXPECT_EQ(loaded->GetKind(), Image::IK_Gray);
    EXPECT_EQ(PixelsOf(*loaded), std::vector<BYTE>(256, 0));
}

TEST_F(ImageFiles, BrokenFilesFailClearly)
{
    Services()->SaveImage(*MakePixelImage(Image::IK_Gray, 40, 40, std::vector<BYTE>(1600, 9)), PathOf("whole.png"));
    const std::filesystem::path whole(BObj::Utf16ToUtf8(PathOf("whole.png").View()));
    const auto size = std::filesystem::file_size(whole);
    std::filesystem::copy_file(whole, folder / "cut.png");
    std::filesystem::resize_file(folder / "cut.png", size / 2);
    std::ofstream(folder / "noise.png", std::ios::binary) << "not an image at all";

    std::ofstream(folder / "cut.jpg", std::ios::binary) << "\xFF\xD8\xFF\xE0";
    // Busy pictures cut at several points of their data: the JPEG codec
    // itself would fill the missing part with gray and report success.
    std::vector<BYTE> noise(3 * 64 * 48);
    for(std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<BYTE>((i * 7919 + i / 5 * 31) % 251);
    }
    const CPtr<IImage> busy = MakePixelImage(Image::IK_Color, 64, 48, noise);
    std::vector<std::string> cutNames;
    for(const char* extension : {".png", ".jpg", ".bmp", ".tif"}) {
        const std::string full = std::string("busy") + extension;
        Services()->SaveImage(*busy, PathOf(full.c_str()));
        CPtr<IImage> whole;
        Services()->LoadImage(whole, PathOf(full.c_str()));
        EXPECT_EQ(PixelsOf(*whole).size(), noise.size()) << full;
        const auto fullSize = std::filesystem::file_size(folder / full);
        for(const int percent : {95, 50, 10}) {
            const std::string cut = "busy" + std::to_string(percent) + extension;
            std::filesystem::copy_file(folder / full, folder / cut);
            std::filesystem::resize_file(folder / cut, fullSize * percent / 100);
            cutNames.push_back(cut);
        }
    }
    std::vector<std::pair<const char*, const BObj::CError*>> cases = {{"cut.png", &Image::ERR_IMAGE_FILE_DAMAGED},
        {"cut.jpg", &Image::ERR_IMAGE_FILE_DAMAGED}, {"noise.png", &Image::ERR_IMAGE_FILE_FORMAT_UNSUPPORTED}};
    for(const std::string& cut : cutNames) {
        cases.emplace_back(cut.c_str(), &Image::ERR_IMAGE_FILE_DAMAGED);
    }
    for(const auto& [name, error] : cases) {
        CPtr<IImage> loaded;
        try {
            Services()->LoadImage(loaded, PathOf(name));
            ADD_FAILURE() << name << " loaded";
        } catch(const BObj::CCheckError& e) {
            EXPECT_TRUE(e.Error() == *error) << name;
            EXPECT_EQ(e.Param(1), PathOf(name));
            EXPECT_NE(e.MessageText().Str().find(PathOf(name).Str()), std::u16string::npos);
        }
        EXPECT_TRUE(loaded.IsNull());
    }
    CPtr<IImage> loaded;
    try {
        Services()->LoadImage(loaded, PathOf("missing.png"));
        ADD_FAILURE() << "a missing file loaded";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
    }
    try {
        Services()->SaveImage(*MakeBlackWhiteImage({"#"}), PathOf("a.gif"));
        ADD_FAILURE() << "an unsupported format was written";
    } catch(const BObj::CCheckError& e) {
        EXPECT_TRUE(e.Error() == Image::ERR_IMAGE_FILE_FORMAT_UNSUPPORTED);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "a.gif"));
}

TEST(ImageServicesOperations, CopyAndPaste)
{
    const CPtr<IImage> source = MakePixelImage(Image::IK_Gray, 2, 2, {1, 2, 3, 4});
    CPtr<IImage> copy;
    Services()->CopyImage(copy, *source);
    EXPECT_EQ(PixelsOf(*copy), (std::vector<BYTE>{1, 2, 3, 4}));

    CPtr<IImage> canvas;
    Services()->CreateGrayImage(canvas, 3, 3, 0, 4);
    Services()->PasteImage(*source, *canvas, BObj::CPoint(2, 1), 0);
    EXPECT_EQ(PixelsOf(*canvas), (std::vector<BYTE>{0, 0, 0, 0, 0, 1, 0, 0, 3}));

    const CPtr<IImage> bw = MakeBlackWhiteImage({"...", "...", "..."});
    Services()->PasteImage(*MakeBlackWhiteImage({"##", "#."}), *bw, BObj::CPoint(-1, 1), 0);
    EXPECT_EQ(RowsOf(*bw), (std::vector<std::string>{"...", "#..", "..."}));
}

} // namespace
