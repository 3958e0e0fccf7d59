// The builders of a document model's skeleton: pages, their fields and the
// generators to run. The reader trainer fills in the rest.
#pragma once
#include "iddocs/IDDocumentModel.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image::IDReader {

class IPageModelBuilder : public virtual BObj::IObject {
public:
    // A name given twice, or the multi-line flag without the multi-hypothesis
    // one, is an internal error.
    virtual void AddField(const BObj::CUnicodeString& name, bool isMultiLine, bool isMultiHypothesis) = 0;
};

// "Image.Analysis.IDReader.DocumentModelBuilder".
class IDocumentModelBuilder : public virtual BObj::IObject {
public:
    // A name given twice is an internal error; the page's index is the number
    // of pages added before it.
    virtual BObj::CPtr<IPageModelBuilder> AddPage(const BObj::CUnicodeString& name) = 0;
    // Appended as given, twice when given twice.
    virtual void AddGenerator(const BObj::CUnicodeString& className) = 0;
    // An internal error without a generator, or unless the kind is DK_Card
    // with one page or DK_PassportSpread with two.
    virtual BObj::CPtr<CDocumentModel> Build(const BObj::CUnicodeString& name, int documentKind) = 0;
};

class CPageModelBuilder : public IPageModelBuilder {
public:
    CPageModelBuilder(const BObj::CUnicodeString& name, int pageIndex);

    void AddField(const BObj::CUnicodeString& name, bool isMultiLine, bool isMultiHypothesis) override;

    const BObj::CUnicodeString& GetName() const { return name; }
    // The page model holds the builder's field objects.
    BObj::CPtr<CPageModel> Build() const;

private:
    const BObj::CUnicodeString name;
    const int pageIndex;
    CFieldModels fields;
};

class CDocumentModelBuilder : public IDocumentModelBuilder {
public:
    BObj::CPtr<IPageModelBuilder> AddPage(const BObj::CUnicodeString& name) override;
    void AddGenerator(const BObj::CUnicodeString& className) override;
    BObj::CPtr<CDocumentModel> Build(const BObj::CUnicodeString& name, int documentKind) override;

private:
    BObj::CArray<BObj::CPtr<CPageModelBuilder>> pageBuilders;
    BObj::CArray<BObj::CUnicodeString> generatorNames;
};

} // namespace Image::IDReader
