#include "iddocs/IDDocumentBuilder.h"
#include "brioobj/Registration.h"

namespace Image::IDReader {

BOBJ_REGISTER_CLASS(CDocumentModelBuilder, u"Image.Analysis.IDReader.DocumentModelBuilder");

CPageModelBuilder::CPageModelBuilder(const BObj::CUnicodeString& pageName, int index) :
    name(pageName), pageIndex(index)
{
}

void CPageModelBuilder::AddField(const BObj::CUnicodeString& fieldName, bool isMultiLine, bool isMultiHypothesis)
{
    for(const BObj::CPtr<CFieldModel>& field : fields) {
        BObjAssert(field->GetName() != fieldName);
    }
    BObjAssert(!isMultiLine || isMultiHypothesis);
    fields.Add(BObj::CPtr<CFieldModel>(new CFieldModel(fieldName, pageIndex, isMultiLine, isMultiHypothesis)));
}

BObj::CPtr<CPageModel> CPageModelBuilder::Build() const
{
    return BObj::CPtr<CPageModel>(new CPageModel(name, fields));
}

BObj::CPtr<IPageModelBuilder> CDocumentModelBuilder::AddPage(const BObj::CUnicodeString& pageName)
{
    for(const BObj::CPtr<CPageModelBuilder>& page : pageBuilders) {
        BObjAssert(page->GetName() != pageName);
    }
    BObj::CPtr<CPageModelBuilder> page(new CPageModelBuilder(pageName, pageBuilders.Size()));
    pageBuilders.Add(page);
    return BObj::CPtr<IPageModelBuilder>(page.Ptr());
}

void CDocumentModelBuilder::AddGenerator(const BObj::CUnicodeString& className)
{
    generatorNames.Add(className);
}

BObj::CPtr<CDocumentModel> CDocumentModelBuilder::Build(const BObj::CUnicodeString& name, int documentKind)
{
    BObjAssert(!generatorNames.IsEmpty());
    BObjAssert((documentKind == DK_Card && pageBuilders.Size() == 1)
        || (documentKind == DK_PassportSpread && pageBuilders.Size() == 2));
    BObj::CArray<BObj::CPtr<CPageModel>> pages;
    for(const BObj::CPtr<CPageModelBuilder>& page : pageBuilders) {
        pages.Add(page->Build());
    }
    return BObj::CPtr<CDocumentModel>(new CDocumentModel(name, pages, documentKind, generatorNames));
}

} // namespace Image::IDReader
