/*
 * Runs the post-processing of one network output in two steps that share the members. Analyse
 * fills the two score maps, the text mask and the component list; BuildTextLines then finds the
 * main direction, replaces the region map by its normalised copy, and lets the assembly functions
 * cut the components into lines. BuildObjects calls BuildTextLines itself, so a caller uses one or
 * the other.
 */
#include "textdetect/CRAFTPostProcessor.h"
#include "textdetect/CRAFTScoreMaps.h"
#include "textdetect/CRAFTTextObject.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"

namespace Image {

CCRAFTPostProcessor::CCRAFTPostProcessor(const CCRAFTPostProcessorParams& postProcessorParams) :
    params(postProcessorParams)
{
    // Gives the description a size of 1 in each dimension until Analyse replaces it with the
    // blob's own.
    for(int dimension = 0; dimension < VexML::BD_Count; ++dimension) {
        outputDesc.SetDimSize(dimension, 1);
    }
}

void CCRAFTPostProcessor::Analyse(const BObj::CPtr<VexML::CDnnBlob>& blob)
{
    AssertInSource(blob != nullptr, CRAFTPostprocessSource);
    AssertInSource(!analysed && components.IsEmpty(), CRAFTPostprocessSource);
    outputDesc = blob->GetDesc();
    const int stride = params.ScoreMapStride;
    // Map cells times stride: 160 x 120 cells at stride 2 make a working image of 320 x 240.
    workingRect = BObj::CRect(0, 0, blob->GetWidth() * stride, blob->GetHeight() * stride);
    // With these weights a score equal to its threshold adds 0.5 to the combined map: 0.6 * (0.5 /
    // 0.6) = 0.5.
    const CCRAFTScoreMaps maps = BuildCRAFTScoreMaps(*blob, 0.5 / params.RegionThreshold,
        0.5 / params.AffinityThreshold, params.ScoreMapStride);
    regionMap = maps.Region;
    combinedMap = maps.Combined;
    ConvertToRLEImage(textMask, combinedMap.Ptr(), CRAFTRoundedLevel(params.MaskThreshold), nullptr);
    CRegionList areas;
    BWImageHelper::FindConnectedAreas(textMask.Ptr(), areas, 0);
    for(int i = 0; i < areas.Size(); ++i) {
        if(IsTextComponent(areas[i])) {
            components.Add(areas[i]);
        }
    }
    // Set last, so BuildTextLines stays refused if an exception leaves this method early.
    analysed = true;
}

bool CCRAFTPostProcessor::IsTextComponent(const BObj::CPtr<IRegion>& region) const
{
    return IsCRAFTTextComponent(region.Ptr(), regionMap.Ptr(), params.MinArea, CRAFTRoundedLevel(params.PeakThreshold));
}

// Reflects the members at the moment of the call, so it has to be called again after
// dominantDirection or regionMap changes.
CCRAFTAssemblyContext CCRAFTPostProcessor::assemblyContext() const
{
    CCRAFTAssemblyContext context;
    context.Constants = constants;
    context.WorkingRect = workingRect;
    context.DominantDirection = dominantDirection;
    context.RegionMap = regionMap.Ptr();
    context.MinArea = params.MinArea;
    context.PeakLevel = CRAFTRoundedLevel(params.PeakThreshold);
    return context;
}

std::vector<CCRAFTTextLine> CCRAFTPostProcessor::BuildTextLines()
{
    AssertInSource(analysed, CRAFTPostprocessSource);
    dominantDirection = FindDominantDirection(components, assemblyContext());
    // The direction must already be stored here, and this call also fills regionMask, which the
    // seed search reads next. The later assemblyContext() call then carries the normalised map, so
    // the assembly tests peaks on it and not on the map Analyse used.
    regionMap =
        NormalizeRegionMap(regionMap.Ptr(), components, params.RegionThreshold, params.PeakThreshold, regionMask);
    const std::vector<CCharacterSeed> seeds = FindCharacterSeeds(regionMask.Ptr(), constants.SeedSplitMode);
    return AssembleTextLines(components, seeds, combinedMap.Ptr(), assemblyContext());
}

BObj::CPtr<IDetectedObjects> CCRAFTPostProcessor::BuildObjects()
{
    const std::vector<CCRAFTTextLine> lines = BuildTextLines();
    BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    for(const CCRAFTTextLine& line : lines) {
        objects->Add(CreateCRAFTTextObject(line.Quadrangle, line.CenterLine, line.Confidence).Ptr());
    }
    return objects;
}

} // namespace Image
