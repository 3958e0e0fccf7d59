/*
 * Turns a page image into a column-first grid of glare values, and such a grid into a 0/1 mask.
 * One path feeds the whole image to a network; the other measures blocks of the gray page, packs
 * them into five standardised inputs and runs a second network on those. Both paths end in
 * runIntoMap. Detect and GetThreshold look their model up by name on each call, so the detectors
 * keep nothing between calls.
 */
#include "pagequality/GlareDetector.h"
#include "pagequality/GlareDetectorMetaparams.h"
#include "pagequality/QualityAssessmentContextCollector.h"
#include "cnn/Runner.h"
#include "features/ImageToGray.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

BObj::CPtr<Cnn::IStorage> storageOf(const char16_t* modelName)
{
    BObj::CPtr<Cnn::IStorage> storage = GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(modelName);
    BObjAssert(storage != nullptr);
    return storage;
}

const CGlareDetectorMetaparams& metaparamsOf(const Cnn::IStorage& storage)
{
    // The cast gives null both for a model without metaparameters and for one carrying another
    // type, so either stops at the assertion.
    const auto* metaparams = dynamic_cast<const CGlareDetectorMetaparams*>(storage.GetMetaparameters());
    BObjAssert(metaparams != nullptr);
    return *metaparams;
}

// map[x][y] = channel 0 of the output at (height y, width x).
void readMap(const VexML::CDnnBlob& output, CGlareMap& map)
{
    BObj::CArray<float> values;
    values.SetSize(output.GetDataSize());
    output.CopyTo(values.GetPtr());
    const int width = output.GetWidth();
    const int height = output.GetHeight();
    const int channels = output.GetChannelsCount();
    map.SetSize(width);
    for(int x = 0; x < width; ++x) {
        map[x].SetSize(height);
        for(int y = 0; y < height; ++y) {
            // Values lie row by row with the channels of a cell side by side. With width 4 and 2
            // channels, cell x = 1, y = 2 reads values[(2 * 4 + 1) * 2], that is values[18].
            map[x][y] = values[(y * width + x) * channels];
        }
    }
}

void runIntoMap(Cnn::CRunner& runner, CGlareMap& map)
{
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    BObjAssert(output != nullptr);
    readMap(*output, map);
}

constexpr int LuminanceChannels = 5;
// Indexed by run histogram kind, so the order here decides which histogram reaches which input;
// "input_1" carries the luminance values.
const char* const RunInputNames[QRK_Count] = {"input_2", "input_3", "input_4", "input_5"};

// One network input: `channels` values a block, blocks in collection order.
struct CBlockInput {
    int Channels = 0;
    BObj::CArray<float> Values;
};

// Every value replaced by its distance from the channel's mean in standard
// deviations (plus 0.001, so a constant channel becomes 0).
void standardise(CBlockInput& input)
{
    const int count = input.Values.Size() / input.Channels;
    for(int c = 0; c < input.Channels; ++c) {
        double sum = 0;
        double squares = 0;
        // The values of channel c start at index c and repeat every Channels entries, one per
        // block.
        for(int i = c; i < input.Values.Size(); i += input.Channels) {
            sum += input.Values[i];
            squares += static_cast<double>(input.Values[i]) * input.Values[i];
        }
        const double mean = sum / count;
        // Rounding can make the variance slightly negative, and the max keeps the square root from
        // returning NaN. For values 2 and 4 the mean is 3, the mean square 10 and the deviation
        // 1.001, so they become about -0.999 and 0.999.
        const double deviation = std::sqrt(std::max(squares / count - mean * mean, 0.0)) + 0.001;
        for(int i = c; i < input.Values.Size(); i += input.Channels) {
            input.Values[i] = static_cast<float>((input.Values[i] - mean) / deviation);
        }
    }
}

CBlockInput luminanceInput(const std::vector<CQualityAssessmentBlock>& blocks)
{
    CBlockInput input{LuminanceChannels, {}};
    for(const CQualityAssessmentBlock& block : blocks) {
        // The order of this list fixes channel numbers 0 to 4, and its length must equal
        // LuminanceChannels, by which standardise steps.
        for(const float value : {static_cast<float>(block.MinLuminance), static_cast<float>(block.MaxLuminance),
                                 static_cast<float>(block.MeanLuminance), block.SigmaLuminance,
                                 static_cast<float>(block.DynamicRange)}) {
            input.Values.Add(value);
        }
    }
    return input;
}

CBlockInput runInput(const std::vector<CQualityAssessmentBlock>& blocks, int kind)
{
    // The first block's bin count becomes the channel count, so the block list must not be empty.
    CBlockInput input{static_cast<int>(blocks.front().RunHistograms[kind].size()), {}};
    BObjAssert(input.Channels > 0);
    for(const CQualityAssessmentBlock& block : blocks) {
        // A histogram of another length would shift the values of all later blocks into wrong
        // channels.
        BObjAssert(static_cast<int>(block.RunHistograms[kind].size()) == input.Channels);
        for(const DWORD bin : block.RunHistograms[kind]) {
            input.Values.Add(static_cast<float>(bin));
        }
    }
    return input;
}

// Takes the input by value because standardising overwrites it. The block at row r, column k must
// start at (r * ColumnsCount + k) * Channels for the shape to fit, which holds when blocks come
// row by row.
void setInput(Cnn::CRunner& runner, CBlockInput input, const CQualityAssessmentPageSums& sums, const char* name)
{
    standardise(input);
    runner.SetInputData(input.Values, Cnn::CInputDataShape{1, sums.RowsCount, sums.ColumnsCount, input.Channels},
                        BObj::CString(name));
}

} // namespace

void CGlareDetector::MakeMask(const CGlareMap& map, CGlareMask& mask) const
{
    BObjAssert(mask.IsEmpty());
    // Fetched once before the loops, since each call goes through the model lookup.
    const float threshold = GetThreshold();
    mask.SetSize(map.Size());
    for(int x = 0; x < map.Size(); ++x) {
        mask[x].SetSize(map[x].Size());
        for(int y = 0; y < map[x].Size(); ++y) {
            // The comparison is strict: a value equal to the threshold gives 0, and so does NaN.
            mask[x][y] = map[x][y] > threshold ? 1 : 0;
        }
    }
}

void CCanGlareDetector::Detect(IImage* image, CGlareMap& map) const
{
    BObjAssert(image != nullptr);
    BObjAssert(map.IsEmpty());
    const BObj::CPtr<Cnn::IStorage> storage = storageOf(CanGlareDetectorModelName);
    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetDefaultInputImage(image);
    runIntoMap(runner, map);
}

float CCanGlareDetector::GetThreshold() const
{
    return metaparamsOf(*storageOf(CanGlareDetectorModelName)).Threshold;
}

void CGlareDetectorOnFeatures::Detect(IImage* image, CGlareMap& map) const
{
    BObjAssert(image != nullptr);
    const int kind = image->GetKind();
    BObjAssert(kind != IK_BlackWhite);
    BObjAssert(map.IsEmpty());
    const CGlareDetectorMetaparams& metaparams = metaparamsOf(*storageOf(GlareDetectorOnFeaturesModelName));
    const bool* switches = metaparams.FeatureSwitches;
    // The switches are only tested here; DetectOnBlocks fills all five inputs whichever of them
    // are on.
    BObjAssert(std::any_of(switches, switches + 4, [](bool on) { return on; }));
    const int* settings = metaparams.CollectorSettings;
    // A setting of -1 counts as unset, and one such entry is enough to stop before the collector
    // is built.
    BObjAssert(std::none_of(settings, settings + 4, [](int setting) { return setting == -1; }));

    const BObj::CPtr<CQualityAssessmentContextCollector> collector(
        new CQualityAssessmentContextCollector({settings[0], settings[1], settings[2], settings[3]}));
    // A gray image is used as it is; black-and-white was refused above, so the conversion sees
    // only the remaining kinds.
    const BObj::CPtr<IImage> gray = kind == IK_Gray ? BObj::CPtr<IImage>(image) : ConvertImageToGray(image);
    BObjAssert(collector->Collect(gray.Ptr()));
    DetectOnBlocks(collector->GetBlocks(), collector->GetPageSums(), map);
}

float CGlareDetectorOnFeatures::GetThreshold() const
{
    return metaparamsOf(*storageOf(GlareDetectorOnFeaturesModelName)).Threshold;
}

void CGlareDetectorOnFeatures::DetectOnBlocks(const std::vector<CQualityAssessmentBlock>& blocks,
                                              const CQualityAssessmentPageSums& sums, CGlareMap& map) const
{
    BObjAssert(!blocks.empty());
    BObjAssert(map.IsEmpty());
    // The values come from the blocks but the input shape from the sums, so both must agree: 3
    // rows of 4 columns need exactly 12 blocks.
    BObjAssert(static_cast<int>(blocks.size()) == sums.RowsCount * sums.ColumnsCount);
    const BObj::CPtr<Cnn::IStorage> storage = storageOf(GlareDetectorOnFeaturesModelName);
    Cnn::CRunner runner(storage.Ptr());
    setInput(runner, luminanceInput(blocks), sums, "input_1");
    for(int kind = 0; kind < QRK_Count; ++kind) {
        setInput(runner, runInput(blocks, kind), sums, RunInputNames[kind]);
    }
    runIntoMap(runner, map);
}

} // namespace Image
