#include "iddocs/IDReaderContext.h"

namespace Image::IDReader {

CPageContext::CPageContext(const CPageLocation& pageLocation, BObj::IObject* hypothesis, IImage* image,
        ICompoundCoordinatesConverter* pageConverter) :
    location(pageLocation), sourceHypothesis(hypothesis), pageImage(image), converter(pageConverter)
{
}

CImageContext::CImageContext(IImage* sourceImage) : image(sourceImage)
{
    BObjAssert(image != nullptr);
}

void CImageContext::AddPage(CPageContext* page)
{
    BObjAssert(page != nullptr);
    pages.Add(BObj::CPtr<CPageContext>(page));
}

CPageContext* CImageContext::GetPage(int index) const
{
    BObjAssert(index >= 0 && index < pages.Size());
    return pages[index].Ptr();
}

void CContext::SetImageContext(CImageContext* context)
{
    BObjAssert(context != nullptr);
    imageContext = context;
}

} // namespace Image::IDReader
