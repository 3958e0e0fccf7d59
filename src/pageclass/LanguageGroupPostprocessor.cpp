/*
 * Turns the patch features of all scales into one probability per language group and the set of
 * groups above their thresholds. Process sizes a common grid from the patch positions, creates two
 * feature maps per scale, fills them, feeds the network and filters its output by the allowed
 * groups. The maps of neighbouring scales differ by a factor of two, so a cell of a larger scale
 * lines up with a block of cells of a smaller one. Sizing, creation and filling must run in this
 * order, since filling checks each position against the created maps.
 */
#include "pageclass/LanguageGroupPostprocessor.h"
#include "cnn/Runner.h"
#include "modelstore/PatternsManager.h"
#include <algorithm>

namespace Image::LanguageGroup {

// Indexed by CScalePatches::ScaleIndex, which runs against the names: index 0, the smallest scale,
// is "Fifth" and index 4, the largest, is "First".
const char* const LanguageGroupFeatureMapNames[ScalesCount] = {
    "FifthScaleLanguageGroupFeatures", "FourthScaleLanguageGroupFeatures", "ThirdScaleLanguageGroupFeatures",
    "SecondScaleLanguageGroupFeatures", "FirstScaleLanguageGroupFeatures"};
const char* const TextSizeFeatureMapNames[ScalesCount] = {
    "FifthScaleTextSizeFeatures", "FourthScaleTextSizeFeatures", "ThirdScaleTextSizeFeatures",
    "SecondScaleTextSizeFeatures", "FirstScaleTextSizeFeatures"};
// Indexed by TLanguageGroup value and compared strictly. A probability of 0.3 is enough for
// Cyrillic (0.243112) but not for Latin (0.429457).
const float GroupThresholds[PostprocessedGroupsCount] = {0.429457f, 0.243112f, 0.433709f, 0.405668f, 0.302132f,
                                                         0.65129f,  0.431825f, 0.5439f,   0.588797f, 0.450709f,
                                                         0.55842f,  0.358642f, 0.420868f};

namespace {

constexpr const char* ImageInput = "Image";
constexpr const char* OutputName = "LanguageGroup";

// Ceiling division for a positive value, truncation otherwise.
int divideUp(int value, int divisor)
{
    // For example, 16 / 16 gives 1 and 17 / 16 gives 2.
    return value > 0 ? (value + divisor - 1) / divisor : value / divisor;
}

// Writes the features into cell (row, column) of a 1 x 1 x H x W x 1 x C map.
void writeCell(VexML::CDnnBlob& map, const BObj::CPoint& position, const BObj::CArray<float>& features)
{
    BObjAssert(map.GetChannelsCount() == features.Size());
    BObjAssert(position.x >= 0 && position.x < map.GetWidth() && position.y >= 0 && position.y < map.GetHeight());
    // Cells are stored row by row with the channels of a cell side by side. In a map 32 wide with
    // 15 channels, column 3 of row 2 starts at (2 * 32 + 3) * 15 = 1005. The cast comes first so
    // that the product is computed in the wider type.
    const std::ptrdiff_t offset =
        (static_cast<std::ptrdiff_t>(position.y) * map.GetWidth() + position.x) * map.GetChannelsCount();
    map.GetMathEngine().DataExchangeTyped(map.GetData<float>() + offset, features.GetPtr(),
                                          static_cast<std::size_t>(features.Size()));
}

// The name must already be in the maps with a blob behind it; the reference is valid while the
// maps keep that blob.
VexML::CDnnBlob& mapOf(CFeatureMaps& maps, const char* name)
{
    BObj::CPtr<VexML::CDnnBlob>* map = maps.Lookup(BObj::CString(name));
    BObjAssert(map != nullptr && *map != nullptr);
    return **map;
}

} // namespace

// Expects exactly ScalesCount entries, including those without patches. A group that is not
// allowed gets probability 0, while an allowed one keeps its value even when it misses the
// threshold.
CPostprocessingResult CPostprocessor::Process(IImage* workingImage, const BObj::CArray<CScalePatches>& scales,
                                              const CLanguageGroupSet& allowed) const
{
    BObjAssert(workingImage != nullptr && !scales.IsEmpty());
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(PostprocessorModelName);
    BObjAssert(storage != nullptr);
    Cnn::CImageRunner runner(storage.Ptr());
    CFeatureMaps maps;
    // The blobs are created on the math engine of the storage whose network will read them.
    CreateInputBlobs(GetFeatureMapSize(scales), maps, storage->GetMathEngine());
    FillInputBlobs(maps, scales);
    const VexML::CDnn& network = *storage->GetDnn();
    // Inputs are offered by layer name and only if the network has that layer, so a network that
    // uses just some of the maps, or no image, also runs.
    if(network.HasLayer(ImageInput)) {
        runner.SetInputImage(workingImage, ImageInput);
    }
    for(const auto& entry : maps) {
        if(network.HasLayer(entry.Key.Ptr())) {
            runner.SetInputBlob(entry.Value.Ptr(), entry.Key);
        }
    }
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob(OutputName);
    // Guards the copy below, which fills a fixed number of probabilities.
    BObjAssert(output != nullptr && output->GetDataSize() == PostprocessedGroupsCount);

    CPostprocessingResult result;
    output->CopyTo(result.Probabilities, PostprocessedGroupsCount);
    for(int i = 0; i < PostprocessedGroupsCount; ++i) {
        const TLanguageGroup group = static_cast<TLanguageGroup>(i);
        if(!allowed.Has(group)) {
            result.Probabilities[i] = 0;
        } else if(result.Probabilities[i] > GroupThresholds[i]) {
            result.Groups.Add(group);
        }
    }
    return result;
}

// Gives the grid size in cells of the smallest scale that covers the patches of all scales.
BObj::CSize CPostprocessor::GetFeatureMapSize(const BObj::CArray<CScalePatches>& scales) const
{
    BObjAssert(scales.Size() == ScalesCount);
    BObj::CPoint maxima[ScalesCount];
    for(const CScalePatches& entry : scales) {
        // An entry not set up has index -1, which must not be used to index `maxima`.
        if(entry.ScaleIndex < 0 || entry.ScaleIndex >= ScalesCount) {
            continue;
        }
        BObj::CPoint& maximum = maxima[entry.ScaleIndex];
        for(const CPatch& patch : entry.Patches) {
            maximum.x = std::max(maximum.x, patch.GridPosition.x);
            maximum.y = std::max(maximum.y, patch.GridPosition.y);
        }
    }
    BObj::CSize size(0, 0);
    for(int k = 0; k < ScalesCount; ++k) {
        // One step at index k spans 2^k cells of the smallest scale: column 1 at index 4 becomes
        // 16, the same as column 16 at index 0.
        size.cx = std::max(size.cx, maxima[k].x << k);
        size.cy = std::max(size.cy, maxima[k].y << k);
    }
    // The maxima are zero-based positions, so one more cell is needed to hold the last one.
    return BObj::CSize(size.cx + 1, size.cy + 1);
}

void CPostprocessor::CreateInputBlobs(const BObj::CSize& size, CFeatureMaps& maps,
                                      VexML::IMathEngine& mathEngine) const
{
    // Rounding up to blocks of 16 cells makes the size divide evenly at all five scales. A width
    // of 17 gives c = 2, hence maps 32 cells wide at index 0, 16 at index 1 and 2 at index 4,
    // where column 1 still fits.
    const int c = divideUp(size.cx, 16);
    const int r = divideUp(size.cy, 16);
    for(int k = 0; k < ScalesCount; ++k) {
        const int factor = 1 << (ScalesCount - 1 - k);
        maps.Set(BObj::CString(TextSizeFeatureMapNames[k]),
                 VexML::CDnnBlob::Create2DImageBlob(mathEngine, VexML::CT_Float, 1, 1, r * factor, c * factor,
                                                    TextSizesCount));
        maps.Set(BObj::CString(LanguageGroupFeatureMapNames[k]),
                 VexML::CDnnBlob::Create2DImageBlob(mathEngine, VexML::CT_Float, 1, 1, r * factor, c * factor,
                                                    LanguageGroupsCount));
    }
}

void CPostprocessor::FillInputBlobs(CFeatureMaps& maps, const BObj::CArray<CScalePatches>& scales) const
{
    BObjAssert(scales.Size() == ScalesCount && !maps.IsEmpty());
    for(auto& entry : maps) {
        BObjAssert(entry.Value != nullptr);
        // Positions where no patch was kept are not written below, so they must be cleared first.
        entry.Value->Clear();
    }
    for(const CScalePatches& entry : scales) {
        // Skipped before the index check, so a scale that has no patches need not have been set
        // up.
        if(entry.Patches.IsEmpty()) {
            continue;
        }
        BObjAssert(entry.ScaleIndex >= 0 && entry.ScaleIndex < ScalesCount);
        VexML::CDnnBlob& languageGroupMap = mapOf(maps, LanguageGroupFeatureMapNames[entry.ScaleIndex]);
        VexML::CDnnBlob& textSizeMap = mapOf(maps, TextSizeFeatureMapNames[entry.ScaleIndex]);
        for(const CPatch& patch : entry.Patches) {
            // The feature vectors must be as long as the map's channels, 15 for language groups
            // and 4 for text sizes; writeCell asserts this, so patches have to be classified
            // before they get here.
            writeCell(languageGroupMap, patch.GridPosition, patch.Classification.LanguageGroupFeatures);
            writeCell(textSizeMap, patch.GridPosition, patch.Classification.TextSizeFeatures);
        }
    }
}

} // namespace Image::LanguageGroup
