// Transformation services, zip coding, the helper-library services and crop hypotheses.
#include "ImageTestSupport.h"
#include "support/ErrorChecks.h"
#include "image/Services.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <cmath>
#include <cstring>

namespace {

using namespace ImageTest;

// Computes the matrix for a slanted quadrilateral and a 100 by 50 target, then applies it by hand
// to each source corner. Corners correspond by index.
TEST(TransformationServices, ProjectiveMatrixTakesTheCornersToTheTarget)
{
    const CPtr<Image::IImageTransformationServices> services =
        BObj::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
    const Image::CFloatPoint source[4] = {{10, 12}, {95, 20}, {90, 70}, {5, 60}};
    const Image::CFloatPoint target[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    double m[9] = {};
    ASSERT_TRUE(services->CalculateProjectiveMatrix(source, target, m));
    for(int i = 0; i < 4; ++i) {
        // The matrix is stored row by row. Its third row gives the divisor w, without which the
        // corners of a general quadrilateral would miss the target.
        const double w = m[6] * source[i].x + m[7] * source[i].y + m[8];
        EXPECT_NEAR((m[0] * source[i].x + m[1] * source[i].y + m[2]) / w, target[i].x, 1e-9);
        EXPECT_NEAR((m[3] * source[i].x + m[4] * source[i].y + m[5]) / w, target[i].y, 1e-9);
    }
    // The first three points lie on one line, and no projective map takes them to three corners of
    // a rectangle, so the call has to report failure.
    const Image::CFloatPoint line[4] = {{0, 0}, {1, 1}, {2, 2}, {0, 5}};
    EXPECT_FALSE(services->CalculateProjectiveMatrix(line, target, m));
}

TEST(TransformationServices, IndexMapTakesTheNearestDrawnPixel)
{
    const CPtr<Image::IImageTransformationServices> services =
        BObj::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
    const CPtr<Image::IImage> mask = MakeBlackWhiteImage({"#.....", "......", ".....#"});
    BObj::CArray<int> index;
    // One entry per pixel of the 6 by 3 image, row by row. Only the two drawn pixels get a value:
    // (0, 0) is entry 0, and (5, 2) is entry 2 * 6 + 5 = 17. The call fills in the others.
    index.Add(-1, 18);
    index[0] = 7;
    index[17] = 3;
    BObj::CArray<int> distances;
    services->FillIndexMapFromDrawnPixels(*mask, 1, distances, index);
    for(int i = 0; i < 18; ++i) {
        // City-block distances to the drawn pixels (0, 0) and (5, 2); ties may go either way.
        const int x = i % 6;
        const int y = i / 6;
        const int toFirst = x + y;
        const int toSecond = (5 - x) + (2 - y);
        if(toFirst != toSecond) {
            // Entry 8 is the pixel (2, 1): 3 steps from the first drawn pixel and 4 from the
            // second, so it takes 7 at distance 3.
            EXPECT_EQ(index[i], toFirst < toSecond ? 7 : 3) << i;
            EXPECT_EQ(distances[i], std::min(toFirst, toSecond)) << i;
        } else {
            EXPECT_TRUE(index[i] == 7 || index[i] == 3) << i;
        }
    }
}

// Feeds the whole input to a codec and collects the output through a buffer of the given capacity,
// which may be far smaller than the result. Errors thrown by the codec pass through to the caller.
std::vector<BYTE> RunCodec(Image::IZipCodec& codec, std::vector<BYTE>& input, int outputCapacity)
{
    const CPtr<Image::IZipServices> zip = BObj::CreateObject<Image::IZipServices>(u"Image.ZipServices");
    // The vector's length is the capacity, while size counts the bytes in use. The two have to be
    // kept apart, since an output buffer starts with full capacity and no data.
    class CBuffer : public Image::ICodecBuffer {
    public:
        explicit CBuffer(int capacity) : bytes(static_cast<std::size_t>(capacity)) {}
        std::vector<BYTE> bytes;
        int size = 0;
        int GetBufferSize() const override { return static_cast<int>(bytes.size()); }
        int GetDataSize() const override { return size; }
        void SetDataSize(int n) override { size = n; }
        BYTE* GetBuffer() override { return bytes.data(); }
    };
    const CPtr<CBuffer> in(new CBuffer(static_cast<int>(input.size())));
    in->bytes = input;
    in->size = static_cast<int>(input.size());
    const CPtr<CBuffer> out(new CBuffer(outputCapacity));
    codec.SetInput(in.Ptr());
    codec.Start();
    std::vector<BYTE> result;
    int done = 0;
    // Process returns zero while there is more to come. The bytes are collected before the result
    // is tested, so output delivered by the last call is kept.
    do {
        done = codec.Process(out.Ptr());
        result.insert(result.end(), out->bytes.begin(), out->bytes.begin() + out->size);
        // Marks the buffer as empty for the next call. With the old size left in place, a call
        // that wrote nothing would have the same bytes appended again.
        out->size = 0;
    } while(done == 0);
    return result;
}

TEST(ZipServices, PackedBytesUnpackAndDamageIsReported)
{
    const CPtr<Image::IZipServices> zip = BObj::CreateObject<Image::IZipServices>(u"Image.ZipServices");
    std::vector<BYTE> data(5000);
    for(std::size_t i = 0; i < data.size(); ++i) {
        // The squares modulo 7 repeat as 0, 1, 4, 2, 2, 4, 1, so the data packs well and the size
        // check below holds.
        data[i] = static_cast<BYTE>((i * i) % 7);
    }
    std::vector<BYTE> packed = RunCodec(*zip->CreateEncoder(), data, 64);
    EXPECT_LT(packed.size(), data.size());
    // 5000 bytes through a 100-byte buffer take at least 50 calls, so this also tests that the
    // decoder resumes correctly.
    EXPECT_EQ(RunCodec(*zip->CreateDecoder(nullptr), packed, 100), data);

    // Half a stream stops before its end. The decoder has to raise the error instead of returning
    // short data or asking for more forever.
    std::vector<BYTE> cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    EXPECT_EQ(TestSupport::CheckErrorId([&] { RunCodec(*zip->CreateDecoder(nullptr), cut, 100); }),
        "ERR_IMAGE_ZIP_DATA_DAMAGED");
    std::vector<BYTE> noise(40, 0x5A);
    EXPECT_EQ(TestSupport::CheckErrorId([&] { RunCodec(*zip->CreateDecoder(nullptr), noise, 100); }),
        "ERR_IMAGE_ZIP_DATA_DAMAGED");
}

TEST(ModuleServices, HelperLibrariesIppAndCropHypothesis)
{
    const CPtr<Image::ThirdParty::ILibraries> libraries =
        BObj::CreateObject<Image::ThirdParty::ILibraries>(u"Image.ThirdPartyLibraries");
    BObj::IMemoryManager* manager = libraries->GetMemoryManager();
    ASSERT_NE(manager, nullptr);
    void* block = manager->Alloc(32);
    // The block goes back to the manager that allocated it.
    manager->Free(block);
    // A second object hands out the same manager, so the manager is shared and not created for
    // each object.
    EXPECT_EQ(BObj::CreateObject<Image::ThirdParty::ILibraries>(u"Image.ThirdPartyLibraries")->GetMemoryManager(), manager);
    // IPP reports errors as negative codes and warnings as positive ones, so anything from zero up
    // passes.
    EXPECT_GE(BObj::CreateObject<Image::IIppInit>(u"Image.IppInit")->GetInitStatus(), 0);

    const CPtr<Image::ICropHypothesis> crop = BObj::CreateObject<Image::ICropHypothesis>(u"Image.CropHypothesis");
    crop->SetCorner(2, BObj::CPoint(30, 40));
    crop->SetCornerMark(2, 5);
    crop->SetConfidence(0.75);
    // The corners are numbered 0 to 3, so 4 is the first index refused.
    EXPECT_THROW(crop->SetCorner(4, BObj::CPoint()), BObj::CInternalError);
    BObj::CMemoryFile file;
    {
        // The inner block ends the storing archive before the file is rewound and read.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(crop.Ptr());
        archive.Flush();
    }
    file.SeekToBegin();
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    const CPtr<Image::ICropHypothesis> loaded = BObj::CheckedCast<Image::ICropHypothesis>(archive.ReadObject());
    EXPECT_EQ(loaded->GetCorner(2), BObj::CPoint(30, 40));
    EXPECT_EQ(loaded->GetCornerMark(2), 5);
    EXPECT_EQ(loaded->GetConfidence(), 0.75);
    // A corner that was never set comes back with its default value.
    EXPECT_EQ(loaded->GetCorner(0), BObj::CPoint());
}

} // namespace
