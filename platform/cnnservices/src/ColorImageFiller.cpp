// The colour resize-and-normalise filler; the resize is OpenCV's bilinear one.
#include "cnnservices/ColorImageFiller.h"
#include "vexml/SettingsReader.h"
#include "image/Image.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include "vexml/Errors.h"
#include "vexml/StoredLimits.h"
#include <opencv2/imgproc.hpp>
#include <vector>

namespace Image::Cnn {

namespace {

// The settings group in which readSide looks up a layer's keys.
constexpr const char* SettingsGroup = "BlobFillerParams";

// Holds the target size, the normalisation and the channel order. FillBlob reads the pixels as
// bytes, resizes them, normalises into a host buffer and hands that to the blob's engine;
// FillNormalizedData shares the reading and normalising steps but never resizes.
class CColorImageResizeAndNormalizeDataFiller : public IColorImageResizeAndNormalizeDataFiller {
public:
    void ReadSettings(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName) override;
    void FillBlob(IImage* image, int index, VexML::CDnnBlob* blob) override;
    VexML::CBlobDesc GetBlobDesc(const BObj::CSize& size, int batchCount) const override;

    const CColorNormalizationParams& GetNormalizationParams() const override { return normalization; }
    void SetNormalizationParams(const CColorNormalizationParams& params) override { normalization = params; }
    TColorChannelOrder GetChannelOrder() const override { return channelOrder; }
    void SetChannelOrder(TColorChannelOrder order) override;
    void FillNormalizedData(IImage* image, float* data) const override;

    const CColorImageResizeParams& GetResizeParams() const override { return resize; }
    void SetResizeParams(const CColorImageResizeParams& params) override;

    void Serialize(BObj::CArchive& archive) override;

private:
    CColorImageResizeParams resize;
    CColorNormalizationParams normalization;
    TColorChannelOrder channelOrder = CCO_BGR;

    // GetBlobDesc and FillBlob both take the size from here, which keeps the described blob and
    // the written data in agreement.
    BObj::CSize targetSizeOf(const BObj::CSize& imageSize) const
    {
        // Both sides must be positive for the target to apply: with (200, 0) the image keeps its
        // own size.
        return resize.Size.cx > 0 && resize.Size.cy > 0 ? resize.Size : imageSize;
    }
    void normalize(const cv::Mat& pixels, float* data) const;
};

// The image's pixels as blue, green, red brightness bytes.
cv::Mat readPixels(IImage& image)
{
    const BObj::CPtr<IImageInfo> info = image.GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    BObjAssert(width >= 1 && height >= 1);
    cv::Mat pixels(height, width, CV_8UC3);
    // Held for the whole function, since the line reader used below is only a raw pointer into
    // this object.
    const BObj::CPtr<BObj::IObject> reader = image.GetReader();
    if(image.GetKind() == IK_Color) {
        auto* rgb = dynamic_cast<IRGBImageReader*>(reader.Ptr());
        BObjAssert(rgb != nullptr);
        for(int y = 0; y < height; ++y) {
            const BYTE* line = rgb->GetLine(y);
            // Copied row by row, three bytes per pixel, before the line is given back to the
            // reader.
            std::copy(line, line + 3 * width, pixels.ptr<BYTE>(y));
            rgb->ReleaseLine(y);
        }
    } else if(image.GetKind() == IK_Gray) {
        auto* gray = dynamic_cast<IGrayImageReader*>(reader.Ptr());
        BObjAssert(gray != nullptr);
        for(int y = 0; y < height; ++y) {
            const BYTE* line = gray->GetLine(y);
            BYTE* target = pixels.ptr<BYTE>(y);
            for(int x = 0; x < width; ++x) {
                // Turns darkness into brightness: 55 becomes 200. Equal channels make the later
                // channel order irrelevant to gray pixels, though Mean and Scale may still differ
                // per channel.
                const BYTE brightness = static_cast<BYTE>(255 - line[x]);
                target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = brightness;
            }
            gray->ReleaseLine(y);
        }
    } else {
        // Image kinds other than colour and gray are an internal error.
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return pixels;
}

// An optional side of the layer's group: 0 ... MaxStoredSide, other text
// raises ERR_INVALID_STRING_VALUE.
void readSide(const VexML::CDnnSettingsReader& settings, const BObj::CString& layerName, const char* key, int& side)
{
    // A missing key leaves the caller's side untouched, so the value already set acts as the
    // default.
    if(!settings.HasNetworkLayerParam(layerName, SettingsGroup, key)) {
        return;
    }
    const BObj::CString text = settings.GetNetworkLayerParamString(layerName, SettingsGroup, key, "");
    const int value = VexML::ParseIntSetting(text);
    if(value < 0 || value > VexML::MaxStoredSide) {
        BObj::GenerateCheck(VexML::ERR_INVALID_STRING_VALUE, text.CreateUnicodeString());
    }
    side = value;
}

} // namespace

void CColorImageResizeAndNormalizeDataFiller::SetChannelOrder(TColorChannelOrder order)
{
    // normalize treats whatever is not CCO_BGR as RGB, so an unknown value is stopped here.
    BObjAssert(order == CCO_BGR || order == CCO_RGB);
    channelOrder = order;
}

void CColorImageResizeAndNormalizeDataFiller::SetResizeParams(const CColorImageResizeParams& params)
{
    BObjAssert(params.Size.cx >= 0 && params.Size.cy >= 0);
    resize = params;
}

// Optional "Width" and "Height" of the layer's group set the target size.
void CColorImageResizeAndNormalizeDataFiller::ReadSettings(const VexML::CDnnSettingsReader& settings,
    const BObj::CString& layerName)
{
    // Starts from the current size so that one key can be given alone: (200, 100) with only Width
    // 300 becomes (300, 100). Working on a copy leaves the filler unchanged if a later key is
    // refused.
    CColorImageResizeParams params = resize;
    readSide(settings, layerName, "Width", params.Size.cx);
    readSide(settings, layerName, "Height", params.Size.cy);
    SetResizeParams(params);
}

VexML::CBlobDesc CColorImageResizeAndNormalizeDataFiller::GetBlobDesc(const BObj::CSize& size, int batchCount) const
{
    // The image size counts only when no target is set. With target 64 wide and 32 high, a batch
    // of 8 gives 8 objects of 32 x 64 x 3 floats.
    const BObj::CSize target = targetSizeOf(size);
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchWidth, batchCount);
    desc.SetDimSize(VexML::BD_Height, target.cy);
    desc.SetDimSize(VexML::BD_Width, target.cx);
    desc.SetDimSize(VexML::BD_Channels, 3);
    return desc;
}

void CColorImageResizeAndNormalizeDataFiller::normalize(const cv::Mat& pixels, float* data) const
{
    // Maps each output channel to its byte in the blue, green, red pixel; for RGB this is {2, 1,
    // 0}.
    const int order[3] = {channelOrder == CCO_BGR ? 0 : 2, 1, channelOrder == CCO_BGR ? 2 : 0};
    for(int y = 0; y < pixels.rows; ++y) {
        const BYTE* line = pixels.ptr<BYTE>(y);
        // Output rows are packed without gaps. Widening y first makes the whole product a
        // std::size_t, beyond the range of int.
        float* target = data + static_cast<std::size_t>(y) * pixels.cols * 3;
        for(int x = 0; x < pixels.cols; ++x) {
            for(int c = 0; c < 3; ++c) {
                // Mean and Scale go by output channel, so under RGB entry 0 belongs to red.
                // Brightness 200 with mean 100 and scale 0.5 gives 50.
                target[3 * x + c] = (static_cast<float>(line[3 * x + order[c]]) - normalization.Mean[c]) * normalization.Scale[c];
            }
        }
    }
}

void CColorImageResizeAndNormalizeDataFiller::FillNormalizedData(IImage* image, float* data) const
{
    BObjAssert(image != nullptr && data != nullptr);
    // The target size is ignored here, so the buffer must be sized from the image itself.
    normalize(readPixels(*image), data);
}

void CColorImageResizeAndNormalizeDataFiller::FillBlob(IImage* image, int index, VexML::CDnnBlob* blob)
{
    BObjAssert(image != nullptr && blob != nullptr);
    cv::Mat pixels = readPixels(*image);
    const BObj::CSize target = targetSizeOf(BObj::CSize(pixels.cols, pixels.rows));
    // The blob must have the shape GetBlobDesc gives for this image's size. Without a target size,
    // all images of one batch therefore need equal dimensions.
    BObjAssert(blob->GetWidth() == target.cx && blob->GetHeight() == target.cy && blob->GetDepth() == 1
        && blob->GetChannelsCount() == 3);
    if(pixels.cols != target.cx || pixels.rows != target.cy) {
        cv::Mat resized;
        // cv::Size takes width before height. The resize runs on bytes, so interpolated values are
        // rounded to whole brightness levels before they are normalised.
        cv::resize(pixels, resized, cv::Size(target.cx, target.cy), 0, 0, cv::INTER_LINEAR);
        pixels = resized;
    }
    // The values are prepared in host memory because the blob's data belongs to its math engine
    // and is written through DataExchangeTyped.
    std::vector<float> values(static_cast<std::size_t>(blob->GetObjectSize()));
    normalize(pixels, values.data());
    blob->GetMathEngine().DataExchangeTyped(blob->GetObjectData<float>(index), values.data(), values.size());
}

void CColorImageResizeAndNormalizeDataFiller::Serialize(BObj::CArchive& archive)
{
    // Storing and loading must keep the same field order: width, height, three pairs of mean and
    // scale, then the channel order as an int.
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << resize.Size.cx << resize.Size.cy;
        for(int c = 0; c < 3; ++c) {
            archive << normalization.Mean[c] << normalization.Scale[c];
        }
        archive << static_cast<int>(channelOrder);
        return;
    }
    // Loaded into locals and assigned only after the checks, so a refused archive leaves the
    // filler as it was.
    CColorImageResizeParams loadedResize;
    CColorNormalizationParams loadedNormalization;
    int order = 0;
    archive >> loadedResize.Size.cx >> loadedResize.Size.cy;
    for(int c = 0; c < 3; ++c) {
        archive >> loadedNormalization.Mean[c] >> loadedNormalization.Scale[c];
    }
    archive >> order;
    // Zero is a valid side and means that images keep their own size.
    VexML::CheckStoredValue(archive, loadedResize.Size.cx, 0, VexML::MaxStoredSide);
    VexML::CheckStoredValue(archive, loadedResize.Size.cy, 0, VexML::MaxStoredSide);
    // Checked while still an int, so the cast below can only yield one of the two enumerators.
    VexML::CheckStoredValue(archive, order, CCO_BGR, CCO_RGB);
    resize = loadedResize;
    normalization = loadedNormalization;
    channelOrder = static_cast<TColorChannelOrder>(order);
}

// The class sits in an unnamed namespace, so other files cannot name it and reach it by this
// registered name.
BOBJ_REGISTER_CLASS(CColorImageResizeAndNormalizeDataFiller, ColorImageResizeAndNormalizeDataFillerName);

} // namespace Image::Cnn
