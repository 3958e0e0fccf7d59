// Document models and reading contexts for the reader's tests: models built
// from field lists by the document model builder, and contexts whose pages
// are windows of the source image.
#pragma once
#include "iddocs/IDDocumentBuilder.h"
#include "iddocs/IDReaderContext.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <vector>

namespace IDDocsTest {

struct CFieldSpec {
    const char16_t* Name;
    bool MultiLine = false;
    bool MultiHypothesis = false;
    int Page = 0;
};

// Fields in class order (the first is class 2); a card for one page, a
// passport spread for two.
inline BObj::CPtr<Image::IDReader::CDocumentModel> MakeModel(const std::vector<CFieldSpec>& fields,
    int documentKind = Image::IDReader::DK_Card)
{
    Image::IDReader::CDocumentModelBuilder builder;
    const int pages = documentKind == Image::IDReader::DK_Card ? 1 : 2;
    for(int page = 0; page < pages; ++page) {
        const BObj::CPtr<Image::IDReader::IPageModelBuilder> pageBuilder =
            builder.AddPage(page == 0 ? u"first" : u"second");
        for(const CFieldSpec& field : fields) {
            if(field.Page == page) {
                pageBuilder->AddField(field.Name, field.MultiLine, field.MultiHypothesis);
            }
        }
    }
    builder.AddGenerator(u"Image.Analysis.IDReader.FindTextGenerator");
    return builder.Build(u"test document", documentKind);
}

// A page whose image is the window of the source image at `window` (its
// converter maps source points to page points).
inline BObj::CPtr<Image::IDReader::CPageContext> MakeWindowPage(const BObj::CSize& sourceSize, const BObj::CRect& window,
    Image::IImage* pageImage)
{
    const BObj::CPtr<Image::ICoordinatesConvertersCreator> creator =
        BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    const BObj::CPtr<Image::ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    converter->AppendStep(creator->CreateWindowConverter(sourceSize, window).Ptr());
    Image::CPageLocation location;
    location.Corners[0] = BObj::CPoint(window.left, window.top);
    location.Corners[1] = BObj::CPoint(window.right, window.top);
    location.Corners[2] = BObj::CPoint(window.right, window.bottom);
    location.Corners[3] = BObj::CPoint(window.left, window.bottom);
    return BObj::CPtr<Image::IDReader::CPageContext>(
        new Image::IDReader::CPageContext(location, nullptr, pageImage, converter.Ptr()));
}

struct CWindowPage {
    BObj::CRect Window;
    BObj::CPtr<Image::IImage> Image; // null: a blank one of the window's size
};

// A context whose current image is `source` with the pages in order.
inline BObj::CPtr<Image::IDReader::CContext> MakeContext(Image::IImage* source, const std::vector<CWindowPage>& pages)
{
    const BObj::CPtr<Image::IImageInfo> info = source->GetInfo();
    const BObj::CSize sourceSize(info->GetWidth(), info->GetHeight());
    const BObj::CPtr<Image::IDReader::CImageContext> imageContext(new Image::IDReader::CImageContext(source));
    for(const CWindowPage& page : pages) {
        BObj::CPtr<Image::IImage> pageImage = page.Image;
        if(pageImage == nullptr) {
            pageImage = TestSupport::MakeGrayImage(page.Window.Width(), page.Window.Height(), [](int, int) { return 0; });
        }
        imageContext->AddPage(MakeWindowPage(sourceSize, page.Window, pageImage.Ptr()).Ptr());
    }
    const BObj::CPtr<Image::IDReader::CContext> context(new Image::IDReader::CContext);
    context->SetImageContext(imageContext.Ptr());
    return context;
}

} // namespace IDDocsTest
