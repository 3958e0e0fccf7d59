/*
 * Collects settings and turns them into a new text detector on each Build. The setters store
 * values unchecked, and Build asserts only that the image size is usable before it branches on the
 * detector kind.
 */
#include "textdetect/TextDetectorBuilder.h"
#include "textdetect/CRAFTDetector.h"
#include "textdetect/FASTTextDetector.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

class CTextDetectorBuilder : public ITextDetectorBuilder {
public:
    void SetTextHeight(int height) override { textHeight = height; }
    void SetImageSize(const BObj::CSize& size) override { imageSize = size; }
    void SetMode(int newMode) override { mode = newMode; }
    void SetDetectorKind(int kind) override { detectorKind = kind; }
    bool IsValid() const override { return imageSize.cx >= 1 && imageSize.cy >= 1; }
    BObj::CPtr<ITextDetector> Build() const override;

private:
    int textHeight = -1;
    BObj::CSize imageSize;
    int mode = 11;
    int detectorKind = FASTDetectorKind;
};

BOBJ_REGISTER_CLASS(CTextDetectorBuilder, TextDetectorBuilderClassName);

BObj::CPtr<ITextDetector> CTextDetectorBuilder::Build() const
{
    BObjAssert(IsValid());
    if(detectorKind != CRAFTDetectorKind) {
        // The mode plays no part here; the image size and text height are reduced to a scale.
        return BObj::CPtr<ITextDetector>(new CFASTTextDetector(CFASTTextDetector::CalculateScale(imageSize, textHeight)));
    }
    // The mode matters only to CRAFT, where the default of 11 gives preset A.
    const CCRAFTPostProcessingPreset preset =
        mode == CRAFTPresetBMode ? CreateCRAFTPresetB(imageSize, textHeight) : CreateCRAFTPresetA(imageSize, textHeight);
    return BObj::CPtr<ITextDetector>(new CCRAFTDetector(preset));
}

} // namespace

} // namespace Image
