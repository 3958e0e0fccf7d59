/*
 * Cleans a colour image by passing it, whole or in tiles, through a network and averaging the
 * overlapping predictions for each pixel. Clean loads the network once, works on a copy, and
 * either converts the full gray result to colour or pastes only the region's runs back. cleanImage
 * picks between plain gray conversion, one pass and tiles, and each pass ends in cleanWhole. The
 * blob filler pads the image and builds the network's input; cleanWhole needs the same margins to
 * map predictions back to image pixels. Gray results hold darkness, so 255 minus the byte is
 * brightness.
 */
#include "pagequality/StampCleaner.h"
#include "toolset/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "features/OpenCvHelper.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "vexml/Errors.h"
#include "vexml/SettingsReader.h"
#include "vexml/StoredLimits.h"
#include "image/RunLine.h"
#include "cvhelper/Exports.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

// The largest side cleaned in one network pass, and the side of the tiles.
constexpr int MaxPassSide = 256;
// The helper library's colour conversions of the filler: L*a*b* and HSV.
constexpr int LabConversion = 0;
constexpr int HsvConversion = 4;
// Used as the pixel stride both in colour image lines and in the filler's packed buffers.
constexpr int PixelBytes = 3;

BObj::CSize sizeOf(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

void requireColor(IImage* image)
{
    BObjAssert(image != nullptr && image->GetKind() == IK_Color);
}

BObj::CPtr<IImageServices> imageServices()
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    return services;
}

// A new white gray image of the size at the resolution of `like`, whose two
// resolutions must agree.
BObj::CPtr<IImage> newGrayImage(IImage& like, const BObj::CSize& size)
{
    const BObj::CPtr<IImageInfo> info = like.GetInfo();
    BObjAssert(info->GetHorizontalResolution() == info->GetVerticalResolution());
    BObj::CPtr<IImage> result;
    imageServices()->CreateGrayImage(result, size.cx, size.cy, info->GetHorizontalResolution(), ICF_Writable);
    return result;
}

// The byte of an averaged prediction: value x 255 rounded half away from
// zero and clamped to 0 .. 255 (a value that is no number gives 0).
BYTE brightnessByte(float average)
{
    // An average of 0.5 scales to 127.5 and gives 128; 1.2 scales to 306 and gives 255.
    const float scaled = std::round(average * 255.0f);
    // The negated test catches NaN as well as zero and negatives.
    if(!(scaled > 0.0f)) {
        return 0;
    }
    // The clamp comes before the cast, because converting a float outside the byte's range is
    // undefined.
    return static_cast<BYTE>(std::min(scaled, 255.0f));
}

// The cleaned brightness 255 - darkness written into all three bytes of the
// target's pixels along the runs of each line of `area` (image columns and
// lines); the cleaned image lies at `origin` of the target.
void pasteRuns(IImage& cleaned, IImage& target, const BObj::CPoint& origin, const IRegion& area)
{
    // The area must already lie inside the target, and the cleaned image must cover its bounding
    // rectangle, since nothing is clipped here. With origin (100, 50), target pixel (103, 52)
    // takes the cleaned pixel (3, 2).
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(cleaned.GetReader());
    const BObj::CPtr<IRGBImageWriter> writer = BObj::CheckedCast<IRGBImageWriter>(target.GetWriter());
    const BObj::CRect bounds = area.GetBoundingRect();
    for(int y = bounds.top; y < bounds.bottom; ++y) {
        const BYTE* source = reader->GetLine(y - origin.y);
        BYTE* line = writer->GetLine(y);
        // A line may hold several runs or none; the terminator ends the list, and a run's end
        // column is exclusive.
        for(const DWORD* run = area.GetLine(y); *run != RLETerminator; ++run) {
            for(int x = RunStart(*run); x < RunEnd(*run); ++x) {
                const BYTE brightness = static_cast<BYTE>(255 - source[x - origin.x]);
                std::fill_n(line + PixelBytes * x, PixelBytes, brightness);
            }
        }
        writer->ReleaseLine(y);
        reader->ReleaseLine(y - origin.y);
    }
}

// Appends `count` pixels of the padding colour (red, green, blue).
void appendPadding(std::vector<BYTE>& buffer, long long count, const CStampCleanerBlobFiller& filler)
{
    for(long long i = 0; i < count; ++i) {
        buffer.insert(buffer.end(), {filler.PaddingRed, filler.PaddingGreen, filler.PaddingBlue});
    }
}

// An absent key returns 0 without being parsed, so only text that is present can raise the parsing
// error.
int readFillerSetting(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName, const char* key)
{
    static const char* const group = "SourceBlobFillerParams";
    if(!settings.HasNetworkLayerParam(layerName, group, key)) {
        return 0;
    }
    return VexML::ParseIntSetting(settings.GetNetworkLayerParamString(layerName, group, key, ""));
}

// A margin setting: an integer from 0 to the stored side limit.
int readMarginSetting(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName, const char* key)
{
    const int value = readFillerSetting(settings, layerName, key);
    if(value < 0 || value > VexML::MaxStoredSide) {
        // The text is read again so that the error shows the setting as written, not the parsed
        // number.
        const BObj::CString text = settings.GetNetworkLayerParamString(layerName, "SourceBlobFillerParams", key, "");
        BObj::GenerateCheck(VexML::ERR_INVALID_STRING_VALUE, text.CreateUnicodeString());
    }
    return value;
}

BYTE readColorSetting(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName, const char* key)
{
    // Out-of-range numbers wrap instead of failing: 300 gives 44 and -1 gives 255.
    return static_cast<BYTE>(readFillerSetting(settings, layerName, key) & 0xFF);
}

} // namespace

// A 600 x 300 image with 256 x 256 tiles and a minimum strip of 9 gives two full tiles, two bottom
// strips 44 high, one right strip 88 wide and an 88 x 44 corner, six rectangles in all.
std::vector<BObj::CRect> StampCleanerTiles(const BObj::CSize& imageSize, const BObj::CSize& tileSize,
                                           int minimumStrip)
{
    const int width = imageSize.cx;
    const int height = imageSize.cy;
    const int w = tileSize.cx;
    const int h = tileSize.cy;
    // Tile sides of at least 1 keep the remainders below defined, and tiles no larger than the
    // image guarantee at least one full tile.
    BObjAssert(w >= 1 && h >= 1 && w <= width && h <= height && minimumStrip >= 0);
    const int bottomStrip = std::min(height, std::max(minimumStrip, height % h));
    const int rightStrip = std::min(width, std::max(minimumStrip, width % w));
    std::vector<BObj::CRect> tiles;
    for(int y = 0; y <= height - h; y += h) {
        for(int x = 0; x <= width - w; x += w) {
            tiles.emplace_back(x, y, x + w, y + h);
        }
    }
    if(height % h != 0) {
        for(int x = 0; x <= width - w; x += w) {
            tiles.emplace_back(x, height - bottomStrip, x + w, height);
        }
    }
    if(width % w != 0) {
        for(int y = 0; y <= height - h; y += h) {
            tiles.emplace_back(width - rightStrip, y, width, y + h);
        }
    }
    if(height % h != 0 && width % w != 0) {
        tiles.emplace_back(width - rightStrip, height - bottomStrip, width, height);
    }
    return tiles;
}

// The storage member is set last because Clean takes it as the sign that loading is complete. If a
// check fails earlier, it stays null and the next cleaning tries again.
void CStampCleaner::takeNetwork()
{
    const BObj::CPtr<Cnn::IStorage> model =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(StampCleanerModelName);
    BObjAssert(model != nullptr);
    const BObj::CPtr<CStampCleanerCnnParams> metaparameters =
        dynamic_cast<CStampCleanerCnnParams*>(model->GetMetaparameters());
    BObjAssert(metaparameters != nullptr);
    runner.SetStorage(model.Ptr());
    params = metaparameters;
    storage = model;
}

BObj::CPtr<IImage> CStampCleaner::Clean(IImage* image, const IRegion* region)
{
    requireColor(image);
    // This comes before the region is looked at, so even an empty region needs the model to be
    // present.
    if(storage == nullptr) {
        takeNetwork();
    }
    BObj::CPtr<IImage> copy;
    // All later work reads or writes this copy, which leaves the caller's image unchanged.
    imageServices()->CopyImageWithFlags(copy, *image, ICF_Writable);
    BObjAssert(copy != nullptr && copy->GetKind() == IK_Color);
    if(region == nullptr) {
        const BObj::CPtr<IImage> cleaned = cleanImage(copy.Ptr());
        BObj::CPtr<IImage> result;
        ApplyTransformer(result, cleaned.Ptr(), u"Image.ColorityConversionToRGBTransformer", nullptr, nullptr);
        return result;
    }
    // Only the region's pixels inside the image are cleaned.
    const BObj::CPtr<IRegion> area = region->Clone();
    // Clipping changes the region, hence the clone. It also keeps the cut below and the pixel
    // writes in pasteRuns within the image.
    area->ClipToRect(BObj::CRect(BObj::CPoint(0, 0), sizeOf(*copy)));
    if(area->IsEmpty()) {
        return copy;
    }
    const BObj::CRect rect = area->GetBoundingRect();
    // The network sees the whole bounding rectangle, including pixels outside the region; those
    // serve as surroundings and are not written back.
    const BObj::CPtr<IImage> cut = CutImageRect(copy.Ptr(), rect, nullptr);
    const BObj::CPtr<IImage> cleaned = cleanImage(cut.Ptr());
    pasteRuns(*cleaned, *copy, rect.TopLeft(), *area);
    return copy;
}

BObj::CPtr<IImage> CStampCleaner::cleanImage(IImage* image)
{
    requireColor(image);
    const BObj::CSize size = sizeOf(*image);
    // With Shrink 8, a 9 x 500 image is only converted to gray, a 10 x 200 one takes a single pass
    // and a 10 x 300 one is tiled.
    const int smallest = params->Shrink + 1;
    if(size.cx <= smallest || size.cy <= smallest) {
        return ConvertImageToGray(image);
    }
    if(size.cx <= MaxPassSide && size.cy <= MaxPassSide) {
        return cleanWhole(image);
    }
    return cleanTiled(image);
}

BObj::CPtr<IImage> CStampCleaner::cleanTiled(IImage* image)
{
    const BObj::CSize size = sizeOf(*image);
    // A side within the limit is kept whole: a 1000 x 100 image gets tiles of 256 x 100 and
    // therefore no bottom strips.
    const BObj::CSize tileSize(std::min(size.cx, MaxPassSide), std::min(size.cy, MaxPassSide));
    const BObj::CPtr<IImage> result = newGrayImage(*image, size);
    const BObj::CPtr<IImageServices> services = imageServices();
    // Tiles go straight to cleanWhole, past the size test in cleanImage, so the minimum strip must
    // keep the network's output at least one pixel wide. With Shrink 8 and no margins, a strip of
    // 4 would leave -4 columns, while 9 leaves 1.
    for(const BObj::CRect& tile : StampCleanerTiles(size, tileSize, params->Shrink + 1)) {
        const BObj::CPtr<IImage> cut = CutImageRect(image, tile, nullptr);
        const BObj::CPtr<IImage> cleaned = cleanWhole(cut.Ptr());
        services->PasteImage(*cleaned, *result, tile.TopLeft(), 0);
    }
    BObjAssert(sizeOf(*result) == size);
    return result;
}

BObj::CPtr<IImage> CStampCleaner::cleanWhole(IImage* image)
{
    requireColor(image);
    const VexML::CSourceLayer* input = storage->GetMainSourceLayer();
    BObjAssert(input != nullptr);
    // The filler is needed here for its margins, which tell where the image lies inside the padded
    // frame.
    const auto* filler = dynamic_cast<const CStampCleanerBlobFiller*>(storage->GetSourceBlobFiller(input->GetName()));
    BObjAssert(filler != nullptr);

    runner.SetDefaultInputImage(image);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr);

    const BObj::CSize size = sizeOf(*image);
    const BObj::CSize padded = filler->PaddedSize(size);
    const int shrink = params->Shrink;
    const int channels = params->OutputChannels;
    const int outputWidth = padded.cx - shrink;
    const int outputHeight = padded.cy - shrink;
    BObjAssert(outputWidth >= 1 && outputHeight >= 1 && channels >= 1);
    // This catches metaparameters that disagree with the network's real output before any value is
    // placed. The product is formed in long long so that it cannot overflow int.
    BObjAssert(static_cast<long long>(outputWidth) * outputHeight * channels == output->GetDataSize());
    BObjAssert(params->OffsetsX.Size() == channels && params->OffsetsY.Size() == channels);
    std::vector<float> values(static_cast<std::size_t>(output->GetDataSize()));
    output->CopyTo(values.data());

    // Every prediction adds to the pixel of the padded frame it predicts.
    const std::size_t cells = static_cast<std::size_t>(padded.cx) * static_cast<std::size_t>(padded.cy);
    std::vector<float> sums(cells, 0.0f);
    std::vector<int> counts(cells, 0);
    for(std::size_t i = 0; i < values.size(); ++i) {
        // Channels vary fastest in the output. With 2 channels, an output width of 10 and Shrink
        // 4, value 25 is channel 1 of output cell (2, 1); offsets (1, -1) then place it at (5, 2)
        // of the padded frame.
        const int c = static_cast<int>(i % static_cast<std::size_t>(channels));
        const long long p = static_cast<long long>(i / static_cast<std::size_t>(channels));
        const long long x = p % outputWidth + params->OffsetsX[c] + shrink / 2;
        const long long y = p / outputWidth + params->OffsetsY[c] + shrink / 2;
        // Offsets of a damaged model may point outside the frame.
        BObjAssert(x >= 0 && x < padded.cx && y >= 0 && y < padded.cy);
        const std::size_t cell = static_cast<std::size_t>(y * padded.cx + x);
        sums[cell] += values[i];
        ++counts[cell];
    }

    const BObj::CPtr<IImage> result = newGrayImage(*image, size);
    const BObj::CPtr<IGrayImageWriter> writer = BObj::CheckedCast<IGrayImageWriter>(result->GetWriter());
    for(int y = 0; y < size.cy; ++y) {
        BYTE* line = writer->GetLine(y);
        // Skips the top margin's lines, as the left margin is skipped below. With both margins 4
        // and a padded width of 108, image pixel (0, 0) is cell 436. Predictions that fall on the
        // margins are summed but not used.
        const std::size_t row = static_cast<std::size_t>(y + filler->TopDelta) * static_cast<std::size_t>(padded.cx);
        for(int x = 0; x < size.cx; ++x) {
            const std::size_t cell = row + static_cast<std::size_t>(x + filler->LeftDelta);
            // The offsets must reach every image pixel at least once; this also guards the
            // division below. Margin cells may have no prediction.
            BObjAssert(counts[cell] >= 1);
            // An average brightness of 0.2 becomes byte 51 and is stored as darkness 204.
            line[x] = static_cast<BYTE>(255 - brightnessByte(sums[cell] / static_cast<float>(counts[cell])));
        }
        writer->ReleaseLine(y);
    }
    BObjAssert(sizeOf(*result) == size);
    return result;
}

void CStampCleanerBlobFiller::ReadSettings(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName)
{
    // Settings go into a temporary filler first, so a bad value raises its error without leaving
    // this one half changed.
    CStampCleanerBlobFiller read;
    read.TopDelta = readMarginSetting(settings, layerName, "TopDelta");
    read.BottomDelta = readMarginSetting(settings, layerName, "BottomDelta");
    read.LeftDelta = readMarginSetting(settings, layerName, "LeftDelta");
    read.RightDelta = readMarginSetting(settings, layerName, "RightDelta");
    read.PaddingRed = readColorSetting(settings, layerName, "PaddingRed");
    read.PaddingGreen = readColorSetting(settings, layerName, "PaddingGreen");
    read.PaddingBlue = readColorSetting(settings, layerName, "PaddingBlue");
    *this = read;
}

BObj::CSize CStampCleanerBlobFiller::PaddedSize(const BObj::CSize& size) const
{
    return BObj::CSize(size.cx + LeftDelta + RightDelta, size.cy + TopDelta + BottomDelta);
}

// Must describe the same layout FillBlob writes: floats, line by line, with the five channels of a
// pixel together. One object of the batch is one image, so all images in a blob share one size.
VexML::CBlobDesc CStampCleanerBlobFiller::GetBlobDesc(const BObj::CSize& size, int objectsCount) const
{
    const BObj::CSize padded = PaddedSize(size);
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchWidth, objectsCount);
    desc.SetDimSize(VexML::BD_Height, padded.cy);
    desc.SetDimSize(VexML::BD_Width, padded.cx);
    desc.SetDimSize(VexML::BD_Channels, ChannelsCount);
    return desc;
}

void CStampCleanerBlobFiller::FillBlob(IImage* image, int objectIndex, VexML::CDnnBlob* blob)
{
    requireColor(image);
    BObjAssert(blob != nullptr);
    const BObj::CSize size = sizeOf(*image);
    const BObj::CSize padded = PaddedSize(size);
    const long long pixels = static_cast<long long>(padded.cx) * padded.cy;

    // The padded pixels in red, green, blue order.
    std::vector<BYTE> rgb;
    rgb.reserve(static_cast<std::size_t>(pixels * PixelBytes));
    // The top and bottom margins use the full padded width, so they include the corners; the side
    // margins are added line by line.
    appendPadding(rgb, static_cast<long long>(TopDelta) * padded.cx, *this);
    const BObj::CPtr<IRGBImageReader> reader = BObj::CheckedCast<IRGBImageReader>(image->GetReader());
    for(int y = 0; y < size.cy; ++y) {
        appendPadding(rgb, LeftDelta, *this);
        const BYTE* line = reader->GetLine(y);
        for(int x = 0; x < size.cx; ++x) {
            const BYTE* pixel = line + PixelBytes * x;
            // Image lines hold blue first, so the bytes are swapped to match the order of
            // appendPadding and of the converter's source.
            rgb.insert(rgb.end(), {pixel[2], pixel[1], pixel[0]});
        }
        reader->ReleaseLine(y);
        appendPadding(rgb, RightDelta, *this);
    }
    appendPadding(rgb, static_cast<long long>(BottomDelta) * padded.cx, *this);
    // The converter gets raw pointers with the padded dimensions, so the buffer must have exactly
    // that many bytes.
    BObjAssert(static_cast<long long>(rgb.size()) == pixels * PixelBytes);

    std::vector<BYTE> lab(rgb.size());
    std::vector<BYTE> hsv(rgb.size());
    const cvHelper::CImageBuffer source{padded.cx, padded.cy, rgb.data(), cvHelper::IBT_ThreeBytes};
    cvHelper::CImageBuffer labTarget{padded.cx, padded.cy, lab.data(), cvHelper::IBT_ThreeBytes};
    cvHelper::CImageBuffer hsvTarget{padded.cx, padded.cy, hsv.data(), cvHelper::IBT_ThreeBytes};
    {
        const COpenCvObjectHolder<cvHelper::ICvColorConverter> converter;
        converter.Call([&](cvHelper::ICvColorConverter& c) {
            // Both conversions read the same source, which is why each has its own target buffer.
            c.Convert(&source, &labTarget, LabConversion);
            c.Convert(&source, &hsvTarget, HsvConversion);
        });
    }

    // L*, a*, b*, then value and saturation, each byte / 255.
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(pixels * ChannelsCount));
    for(std::size_t i = 0; i < rgb.size(); i += PixelBytes) {
        // Value comes before saturation, the reverse of their order in the converted pixel, and
        // the hue byte hsv[i] is left out. The network depends on this channel order.
        values.insert(values.end(), {lab[i] / 255.0f, lab[i + 1] / 255.0f, lab[i + 2] / 255.0f, hsv[i + 2] / 255.0f,
                                     hsv[i + 1] / 255.0f});
    }
    BObjAssert(static_cast<long long>(values.size()) == pixels * ChannelsCount);
    // Checked before the copy, since an image of another size than the blob was made for would not
    // fit its object.
    BObjAssert(static_cast<long long>(values.size()) == blob->GetObjectSize());
    blob->GetMathEngine().DataExchangeTyped(blob->GetObjectData<float>(objectIndex), values.data(), values.size());
}

void CStampCleanerBlobFiller::Serialize(BObj::CArchive& archive)
{
    // The archive carries no version, so changing the order or type of these fields would make
    // existing data unreadable.
    if(archive.IsStoring()) {
        archive << TopDelta << BottomDelta << LeftDelta << RightDelta << PaddingRed << PaddingGreen << PaddingBlue;
        return;
    }
    CStampCleanerBlobFiller loaded;
    archive >> loaded.TopDelta >> loaded.BottomDelta >> loaded.LeftDelta >> loaded.RightDelta;
    // Margins are checked while still in the temporary object, because PaddedSize adds them to
    // image sides and FillBlob sizes its buffers from the result.
    for(const int margin : {loaded.TopDelta, loaded.BottomDelta, loaded.LeftDelta, loaded.RightDelta}) {
        VexML::CheckStoredValue(archive, margin, 0, VexML::MaxStoredSide);
    }
    archive >> loaded.PaddingRed >> loaded.PaddingGreen >> loaded.PaddingBlue;
    *this = loaded;
}

// Registration lets both classes be created by name; the two names must stay equal to their
// entries in pagequalityNames.
BOBJ_REGISTER_CLASS(CStampCleaner, StampCleanerClassName);
BOBJ_REGISTER_CLASS(CStampCleanerBlobFiller, StampCleanerBlobFillerClassName);

} // namespace Image
