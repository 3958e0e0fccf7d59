/*
 * Turns the network's output blob into text objects in source image coordinates. The constructor
 * builds the two score maps and the rectangle that bounds them; GetResult then finds boxes in map
 * coordinates, grows them, maps them back and filters them by thickness. That order matters,
 * because growth works on map pixels and the size limit on mapped ones.
 */
#include "textdetect/FASTPostProcessor.h"
#include "textdetect/FASTTextObject.h"
#include "brioobj/Errors.h"

namespace Image {

CFASTPostProcessor::CFASTPostProcessor(const CFASTTextMataparms* metaparams, const VexML::CDnnBlob* blob,
                                       ICompoundCoordinatesConverter* converter)
    : shrinkRatio(metaparams != nullptr ? metaparams->ShrinkRatio : 0),
      minBoxSize(metaparams != nullptr ? metaparams->MinBoxSize : 0), converter(converter)
{
    BObjAssert(metaparams != nullptr && converter != nullptr);
    CreateFASTScoreMaps(blob, converter->GetResultSize(), firstMap, secondMap);
    BObjAssert(secondMap != nullptr);
    const BObj::CPtr<IImageInfo> info = secondMap->GetInfo();
    mapRect = BObj::CRect(0, 0, info->GetWidth(), info->GetHeight());
}

BObj::CPtr<IDetectedObjects> CFASTPostProcessor::GetResult() const
{
    BObj::CArray<CFASTTextBox> boxes;
    FindFASTTextBoxes(firstMap.Ptr(), secondMap.Ptr(), mapRect, boxes);
    expandAndConvertBoxes(boxes);
    return createDetectedObjects(boxes);
}

void CFASTPostProcessor::expandAndConvertBoxes(BObj::CArray<CFASTTextBox>& boxes) const
{
    for(CFASTTextBox& box : boxes) {
        for(CQuadrangle* quadrangle : {&box.BoxQuadrangle, &box.LineQuadrangle}) {
            // Both quadrangles of a box grow along the same pair of sides, chosen once from the
            // whole container.
            const CQuadrangle expanded = ExpandQuadrangle(*quadrangle, shrinkRatio, box.LengthenSides02);
            CQuadrangle::ConvertBackByConverter(*quadrangle, expanded, converter.Ptr(), true, true);
        }
    }
}

BObj::CPtr<IDetectedObjects> CFASTPostProcessor::createDetectedObjects(const BObj::CArray<CFASTTextBox>& boxes) const
{
    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    for(const CFASTTextBox& box : boxes) {
        // One thin quadrangle is enough to drop the box; a thickness equal to minBoxSize is kept.
        if(IsThin(box.BoxQuadrangle, minBoxSize) || IsThin(box.LineQuadrangle, minBoxSize)) {
            continue;
        }
        const BObj::CPtr<CFASTTextObject> object =
            CreateFASTTextObject(box.BoxQuadrangle, box.LineQuadrangle, box.Confidence);
        objects->Add(object.Ptr());
    }
    return objects;
}

} // namespace Image
