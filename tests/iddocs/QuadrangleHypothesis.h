// A field hypothesis over a given page quadrangle, whose source-image
// quadrangle is the same, and a reading context whose one page is the whole
// image: what the tests place on a page by hand.
#pragma once
#include "iddocs/FieldHypothesis.h"
#include "iddocs/IDReaderContext.h"
#include "iddocs/IDReaderLocationProcessor.h"

namespace IDDocsTests {

class CQuadrangleHypothesis : public Image::IDReader::IFieldHypothesis {
public:
    CQuadrangleHypothesis(int page, const Image::IDReader::CFQuadrangle& pageQuadrangle) :
        pageIndex(page), quadrangle(pageQuadrangle)
    {
    }

    int GetPageIndex() const override { return pageIndex; }
    CFPoint GetPagePoint(int index) const override { return quadrangle[index]; }
    Image::IDReader::CFQuadrangle GetPageQuadrangle() const override { return quadrangle; }
    CFPoint GetImagePoint(int index) const override { return quadrangle[index]; }
    Image::IDReader::CFQuadrangle GetImageQuadrangle() const override { return quadrangle; }
    Image::IDReader::CLocationFeatures CalculateLocationFeatures(const Image::IDReader::CFieldModel* field,
        const Image::IDReader::CContext* context) const override
    {
        BObjAssert(field != nullptr);
        return Image::IDReader::CalculateLocationFeatures(*field, this, context);
    }
    bool IsFieldCandidate() const override { return true; }
    bool IsMultiField() const override { return false; }
    BObj::CUnicodeString GetGeneratorName() const override { return u"IDDocsTest.Quadrangles"; }
    bool HasClassScores() const override { return false; }
    int GetClassScoresCount() const override { return 0; }
    float GetClassScore(int) const override { BObj::GenerateInternalErrorHere(); }

private:
    const int pageIndex;
    const Image::IDReader::CFQuadrangle quadrangle;
};

// The quadrangle of a rectangle: top-left, top-right, bottom-right, bottom-left.
inline Image::IDReader::CFQuadrangle RectQuadrangle(double left, double top, double right, double bottom)
{
    return {CFPoint(left, top), CFPoint(right, top), CFPoint(right, bottom), CFPoint(left, bottom)};
}

// A context of the image whose one page is the image itself.
inline BObj::CPtr<Image::IDReader::CContext> OnePageContext(Image::IImage* image)
{
    using namespace Image::IDReader;
    const BObj::CPtr<CContext> context(new CContext);
    const BObj::CPtr<CImageContext> imageContext(new CImageContext(image));
    imageContext->AddPage(BObj::CPtr<CPageContext>(new CPageContext({}, nullptr, image, nullptr)).Ptr());
    context->SetImageContext(imageContext.Ptr());
    return context;
}

} // namespace IDDocsTests
