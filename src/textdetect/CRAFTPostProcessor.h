// Turns the CRAFT network's output into text objects of the working image:
// Analyse builds the score maps, the text mask and the text components;
// BuildObjects splits the components into text lines and makes the objects.
#pragma once
#include "textdetect/CRAFTPostProcessingParams.h"
#include "textdetect/CRAFTTextAssembly.h"
#include "detectedobjects/DetectedObjects.h"
#include "vexml/BlobDesc.h"
#include "vexml/DnnBlob.h"

namespace Image {

class CCRAFTPostProcessor : public BObj::IObject {
public:
    explicit CCRAFTPostProcessor(const CCRAFTPostProcessorParams& params);

    // Once, before BuildObjects; a null blob, a second call, a batch length
    // other than 1 or a channel count other than 2 are internal errors.
    void Analyse(const BObj::CPtr<VexML::CDnnBlob>& blob);
    // The text lines in working-image coordinates (once, after Analyse).
    std::vector<CCRAFTTextLine> BuildTextLines();
    // The text lines as a new collection of CRAFT text objects.
    BObj::CPtr<IDetectedObjects> BuildObjects();
    // Whether the region is large enough and its region score somewhere above the peak level.
    bool IsTextComponent(const BObj::CPtr<IRegion>& region) const;

    const BObj::CRect& GetWorkingRect() const { return workingRect; }
    IImage* GetRegionMap() const { return regionMap.Ptr(); }
    IImage* GetCombinedMap() const { return combinedMap.Ptr(); }
    IImage* GetTextMask() const { return textMask.Ptr(); }
    IImage* GetRegionMask() const { return regionMask.Ptr(); }
    const CRegionList& GetComponents() const { return components; }
    const Zentrope::Geometry::CFloatVector& GetDominantDirection() const { return dominantDirection; }

private:
    bool analysed = false;
    VexML::CBlobDesc outputDesc;
    BObj::CRect workingRect;
    CCRAFTPostProcessorParams params;
    CCRAFTAssemblyConstants constants;
    Zentrope::Geometry::CFloatVector dominantDirection{0, 0};
    BObj::CPtr<IImage> regionMap;
    BObj::CPtr<IImage> combinedMap;
    BObj::CPtr<IImage> regionMask;
    BObj::CPtr<IImage> textMask;
    CRegionList components;

    CCRAFTAssemblyContext assemblyContext() const;
};

} // namespace Image
