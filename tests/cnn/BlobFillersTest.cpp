// The module's blob fillers: the coordinates map and the generator input of
// image plus noise, through their settings, their archive forms and a runner.
#include "CnnTestSupport.h"
#include "cnn/BlobFillers.h"
#include "cnn/Runner.h"
#include "vexml/Errors.h"
#include "vexml/SettingsReader.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"

using namespace Image;
using namespace Image::Cnn;
using namespace CnnTest;
using namespace VexMLTest;

namespace {

// Settings for the layer "coords". A null argument leaves its parameter unset, which the error
// cases use to tell a missing parameter from an unreadable one.
VexML::CDnnSettingsReader CoordinateSettings(const char* coordinate, const char* scale, const char* maximum)
{
    VexML::CDnnSettingsReader settings;
    if(coordinate != nullptr) {
        settings.SetNetworkLayerParam("coords", "BlobFillerParams", "Coordinate", coordinate);
    }
    if(scale != nullptr) {
        settings.SetNetworkLayerParam("coords", "BlobFillerParams", "Scale", scale);
    }
    if(maximum != nullptr) {
        settings.SetNetworkLayerParam("coords", "BlobFillerParams", "MaxCooridnate", maximum);
    }
    return settings;
}

std::vector<int> IntsOf(const VexML::CDnnBlob& blob)
{
    // CopyTo fills the whole blob into raw memory, so the vector must have its full size
    // beforehand. The blob must hold ints.
    std::vector<int> values(static_cast<std::size_t>(blob.GetDataSize()));
    blob.CopyTo(values.data());
    return values;
}

// Stores the object through the archive's object form and loads it back, which needs the class to
// be registered under the given name. The result is a new object, so what the caller finds in it
// came through the archive.
template<class T>
BObj::CPtr<T> RoundTrip(T& object, const char16_t* name)
{
    BObj::CMemoryFile file;
    {
        // The inner block ends the storing archive before the buffer is read, so that everything
        // it holds has reached the file.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(&object);
    }
    BObj::CMemoryFile reader(file.GetBuffer(), static_cast<int>(file.GetLength()));
    BObj::CArchive archive(reader, BObj::CArchive::Loading);
    const BObj::CPtr<BObj::IObject> loaded = archive.ReadObject();
    // On a reference to a polymorphic object typeid gives the dynamic class, so the check sees the
    // class the archive created and not IObject.
    const BObj::IObject& loadedObject = *loaded;
    EXPECT_EQ(BObj::CUnicodeString(name), BObj::GetRegisteredClassName(typeid(loadedObject)));
    return BObj::CheckedCast<T>(loaded);
}

} // namespace

TEST(CoordinatesBlobFillerTest, TenBySixAtScaleTwoWithMaximumThree)
{
    // A model whose sink reads the source directly; the filler is configured
    // by the network's settings when the model is loaded.
    CStorageBuilder builder;
    builder.AddSource("coords");
    builder.AddSink("out", "coords");
    builder.SetFiller("coords", BObj::CreateObject<VexML::IDnnSourceBlobFiller>(u"CoordinatesBlobFiller").Ptr(), true);
    builder.Settings() = CoordinateSettings("X", "2", "3");
    const BObj::CPtr<IStorage> storage = builder.Build();

    CImageRunner runner(storage.Ptr());
    runner.SetInputImage(ColorImage(10, 6, Gradient).Ptr(), "coords");
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> out = runner.GetOutputBlob("out");
    EXPECT_EQ(VexML::CT_Int, out->GetDataType());
    EXPECT_EQ(5, out->GetWidth());
    EXPECT_EQ(3, out->GetHeight());
    EXPECT_EQ(1, out->GetChannelsCount());
    // The width 10 / 2 gives five columns numbered 0 to 4, and the maximum of 3 clips the last
    // one. X does not depend on the row, so all 6 / 2 = 3 rows are equal.
    const std::vector<int> row = {0, 1, 2, 3, 3};
    std::vector<int> expected;
    for(int y = 0; y < 3; ++y) {
        expected.insert(expected.end(), row.begin(), row.end());
    }
    EXPECT_EQ(expected, IntsOf(*out));

    // "y" selects rows; the archive form keeps the settings.
    CCnnCoordinatesBlobFiller filler;
    filler.ReadSettings(CoordinateSettings("y", "2", "1"), "coords");
    const BObj::CPtr<CCnnCoordinatesBlobFiller> loaded = RoundTrip(filler, u"CoordinatesBlobFiller");
    EXPECT_EQ(CCnnCoordinatesBlobFiller::C_Y, loaded->GetCoordinate());
    // A batch of two, of which only index 1 is filled, so writing at the wrong offset would show
    // in object 0.
    const BObj::CPtr<VexML::CDnnBlob> blob = loaded->CreateBlob(VexML::GetDefaultCpuMathEngine(), BObj::CSize(10, 6), 2);
    loaded->FillBlob(ColorImage(10, 6, Gradient).Ptr(), 1, blob.Ptr());
    // Object 0 untouched; object 1 reads rows 0, 1, 2 clipped to 1.
    std::vector<int> rows(20, 0);
    // Of the 20 zeros, 15 are object 0 and 5 are row 0 of object 1; the 10 ones are its row 1 and
    // its row 2 clipped from 2. The comparison also relies on a new blob being zeroed.
    rows.insert(rows.end(), 10, 1);
    EXPECT_EQ(rows, IntsOf(*blob));
}

TEST(CoordinatesBlobFillerTest, SettingsErrors)
{
    struct CCase {
        const char* Coordinate;
        const char* Scale;
        const char* Maximum;
        const char* Error;
        const char16_t* Parameter;
    };
    // An unreadable value is reported with its own text as the parameter, a missing one with the
    // name of the layer.
    const CCase cases[] = {
        {"Z", "2", "3", "ERR_INVALID_STRING_VALUE", u"Z"},
        {"X", "two", "3", "ERR_INVALID_STRING_VALUE", u"two"},
        {"X", "2", "3.5", "ERR_INVALID_STRING_VALUE", u"3.5"},
        {nullptr, "2", "3", "ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION", u"coords"},
        {"X", "2", nullptr, "ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION", u"coords"},
    };
    for(const CCase& c : cases) {
        CCnnCoordinatesBlobFiller filler;
        try {
            filler.ReadSettings(CoordinateSettings(c.Coordinate, c.Scale, c.Maximum), "coords");
            // Reached only when ReadSettings did not throw.
            ADD_FAILURE() << c.Error;
        } catch(const BObj::CCheckError& e) {
            EXPECT_STREQ(c.Error, e.Error().Identifier());
            EXPECT_EQ(BObj::CUnicodeString(c.Parameter), e.Param(1));
        }
    }
    // A failure leaves what was read before it.
    CCnnCoordinatesBlobFiller filler;
    EXPECT_THROW(filler.ReadSettings(CoordinateSettings("y", "2", nullptr), "coords"), BObj::CCheckError);
    // The coordinate and the scale are read before the maximum, so both keep their new values when
    // the maximum is missing. A caller must not take a filler for unchanged after a failure.
    EXPECT_EQ(CCnnCoordinatesBlobFiller::C_Y, filler.GetCoordinate());
    EXPECT_EQ(2, filler.GetScale());
}

TEST(CoordinatesBlobFillerTest, SizesMustFitTheScale)
{
    CCnnCoordinatesBlobFiller filler;
    // The size 8 x 6 is divisible by 2, so the refusal here comes from the settings not having
    // been read. The next check has the settings and fails on the width of 7.
    EXPECT_NE("", InternalErrorSource([&] { filler.GetBlobDesc(BObj::CSize(8, 6), 1); }));
    filler.ReadSettings(CoordinateSettings("X", "2", "3"), "coords");
    EXPECT_NE("", InternalErrorSource([&] { filler.GetBlobDesc(BObj::CSize(7, 6), 1); }));
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const BObj::CPtr<VexML::CDnnBlob> blob = filler.CreateBlob(engine, BObj::CSize(10, 6), 1);
    // An image that does not match the blob, an index out of the batch, a float blob.
    EXPECT_NE("", InternalErrorSource([&] { filler.FillBlob(ColorImage(12, 6, Gradient).Ptr(), 0, blob.Ptr()); }));
    EXPECT_NE("", InternalErrorSource([&] { filler.FillBlob(ColorImage(10, 6, Gradient).Ptr(), 1, blob.Ptr()); }));
    // The blob has the right geometry, 3 rows of 5 with one channel, so its data type is the only
    // thing wrong. The expected source shows that the refusal comes from the blob's typed access
    // and not from a size check of the filler.
    const BObj::CPtr<VexML::CDnnBlob> floats = VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 1, 3, 5, 1);
    EXPECT_EQ("VexML::CDnnBlob::GetData",
        InternalErrorSource([&] { filler.FillBlob(ColorImage(10, 6, Gradient).Ptr(), 0, floats.Ptr()); }));
}

TEST(BicycleGanDataFillerTest, NoiseDimensionSettings)
{
    struct CCase {
        const char* Value;
        const char* Error;
    };
    const CCase cases[] = {
        {"abc", "ERR_INVALID_STRING_VALUE"},
        {nullptr, "BICYCLE_GAN_ERROR_NOISE_DIMENSION_REQUIRED"},
    };
    for(const CCase& c : cases) {
        CBicycleGanDataFiller filler;
        VexML::CDnnSettingsReader settings;
        if(c.Value != nullptr) {
            settings.SetNetworkGlobalParam("NoiseDimension", c.Value);
        }
        EXPECT_EQ(c.Error, CheckErrorId([&] { filler.ReadSettings(settings, "image"); }));
    }
    CBicycleGanDataFiller filler;
    VexML::CDnnSettingsReader settings;
    // This text is a valid integer, so it passes the parsing that refuses "abc" and fails as an
    // internal error on its range.
    settings.SetNetworkGlobalParam("NoiseDimension", "-1");
    EXPECT_NE("", InternalErrorSource([&] { filler.ReadSettings(settings, "image"); }));
    settings.SetNetworkGlobalParam("NoiseDimension", "2");
    // The inner colour filler reads its own size from the layer's settings.
    settings.SetNetworkLayerParam("image", "BlobFillerParams", "Width", "6");
    settings.SetNetworkLayerParam("image", "BlobFillerParams", "Height", "4");
    filler.ReadSettings(settings, "image");
    // Three colour channels and two of noise.
    EXPECT_EQ(5, filler.GetBlobDesc(BObj::CSize(6, 4), 1).Channels());
    EXPECT_EQ(BObj::CSize(6, 4), filler.GetResizeParams().Size);
    // A dimension whose channel count (dimension + 3) does not fit an int.
    settings.SetNetworkGlobalParam("NoiseDimension", "2147483646");
    // Reading accepts the value, since it fits an int by itself; only the channel count 2147483646
    // + 3 = 2147483649 passes the largest int, 2147483647, so the refusal comes from GetBlobDesc.
    filler.ReadSettings(settings, "image");
    EXPECT_NE("", InternalErrorSource([&] { filler.GetBlobDesc(BObj::CSize(6, 4), 1); }));
}

TEST(BicycleGanDataFillerTest, ImageChannelsThenOneNoiseVectorPerImage)
{
    VexML::CDnnSettingsReader settings;
    settings.SetNetworkGlobalParam("NoiseDimension", "2");
    // Makes fillers with equal settings and no images filled yet, so that differences in noise can
    // come only from what a filler has done since.
    auto makeFiller = [&] {
        BObj::CPtr<CBicycleGanDataFiller> filler(new CBicycleGanDataFiller);
        filler->ReadSettings(settings, "image");
        filler->SetResizeParams(CColorImageResizeParams{BObj::CSize(6, 4)});
        // Takes the normalization of the plain colour filler, which makes the image channels
        // comparable with NormalizedPixels below.
        filler->SetNormalizationParams(ColorFiller(6, 4)->GetNormalizationParams());
        return filler;
    };
    const BObj::CPtr<CBicycleGanDataFiller> first = makeFiller();
    const BObj::CPtr<CBicycleGanDataFiller> second = makeFiller();
    VexML::IMathEngine& engine = VexML::GetDefaultCpuMathEngine();
    const BObj::CPtr<Image::IImage> image = ColorImage(6, 4, Gradient);
    auto fill = [&](CBicycleGanDataFiller& filler) {
        const BObj::CPtr<VexML::CDnnBlob> blob = filler.CreateBlob(engine, BObj::CSize(6, 4), 2);
        filler.FillBlob(image.Ptr(), 1, blob.Ptr());
        const std::vector<float> all = ValuesOf(*blob);
        // Skips object 0, which was not filled, and returns the 6 * 4 * 5 = 120 values of object
        // 1.
        return std::vector<float>(all.begin() + blob->GetObjectSize(), all.end());
    };
    const std::vector<float> a = fill(*first);
    const std::vector<float> b = fill(*second);
    // Has to be the second fill of the same filler: the noise moves on with each image, and only a
    // compares with the first fill of another filler.
    const std::vector<float> c = fill(*first);
    // Fresh fillers give the same noise; the next image of a filler gets other noise.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    const std::vector<float> pixels = NormalizedPixels(6, 4, Gradient);
    // The channels of a pixel lie together, five to a pixel: pixel 2 starts at a[10], with its
    // colours up to a[12] and its noise in a[13] and a[14].
    for(int p = 0; p < 24; ++p) {
        for(int ch = 0; ch < 3; ++ch) {
            ASSERT_FLOAT_EQ(pixels[p * 3 + ch], a[p * 5 + ch]);
        }
        // The same noise vector at every pixel.
        ASSERT_EQ(a[3], a[p * 5 + 3]);
        ASSERT_EQ(a[4], a[p * 5 + 4]);
    }
    // The components of the vector are drawn separately, not one value repeated.
    EXPECT_NE(a[3], a[4]);
    // An image of another size than the target is refused.
    const BObj::CPtr<VexML::CDnnBlob> wide = first->CreateBlob(engine, BObj::CSize(8, 4), 1);
    EXPECT_NE("", InternalErrorSource([&] { first->FillBlob(ColorImage(8, 4, Gradient).Ptr(), 0, wide.Ptr()); }));

    const BObj::CPtr<CBicycleGanDataFiller> loaded = RoundTrip(*first, u"Image.Analysis.BicycleGanDataFiller");
    // The archive form carries the noise dimension along with the resize and normalization
    // settings of the image part.
    EXPECT_EQ(2, loaded->GetNoiseDimension());
    EXPECT_EQ(BObj::CSize(6, 4), loaded->GetResizeParams().Size);
    EXPECT_EQ(128.0f, loaded->GetNormalizationParams().Mean[1]);
}

TEST(BlobFillerErrorsTest, EachIdentifierHasAnOwnTextWithItsParameters)
{
    struct CCase {
        const BObj::CError& Error;
        int Parameters;
    };
    const CCase cases[] = {
        {BICYCLE_GAN_ERROR_NOISE_DIMENSION_REQUIRED, 0},
        {ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION, 1},
    };
    for(const CCase& c : cases) {
        const std::string text = BObj::GetMessageText(c.Error.Identifier()).CreateString().Str();
        // A text equal to the identifier would mean that no message is defined for it.
        EXPECT_NE(text, c.Error.Identifier());
        for(int p = 1; p <= 3; p++) {
            // The placeholder %p must be there exactly when the error has that many parameters:
            // with one parameter %1 is required, and %2 and %3 must be absent.
            EXPECT_EQ(text.find("%" + std::to_string(p)) != std::string::npos, p <= c.Parameters) << text;
        }
    }
}
