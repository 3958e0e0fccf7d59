// The identity-document model: one kind of identity document, its pages,
// the fields on every page with their learned location, the generators to
// run and the trained data of the hypotheses classifier. Models are stored
// in their archive form as "IDReader/<name>.pat" files.
#pragma once
#include "iddocs/DocumentReaderTrainerInterfaces.h"
#include "iddocs/HypothesesClassifier.h"
#include "geometry/Polygon.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"
#include <array>

namespace Image::IDReader {

// A 50 x 50 grid over the page in normalised page coordinates; cell (i, j)
// covers x in [0.02 i, 0.02 i + 0.02) and y in [0.02 j, 0.02 j + 0.02) and
// is held at index 50 i + j (column by column).
constexpr int CoverageGridSide = 50;
constexpr int CoverageCellsCount = CoverageGridSide * CoverageGridSide;
using CCoverageMap = std::array<float, CoverageCellsCount>;
constexpr int CoverageCellIndex(int i, int j) { return CoverageGridSide * i + j; }

// Document kinds: how the pages are located.
enum TDocumentKind {
    // One page located by the generic crop (cards).
    DK_Card = 0,
    // Two pages located by the passport crop (a passport spread).
    DK_PassportSpread = 1,
};

class CFieldModel : public BObj::IObject {
public:
    // What the object factory makes before loading: page index -1.
    CFieldModel();
    // Zero maps and an empty polygon.
    CFieldModel(const BObj::CUnicodeString& name, int pageIndex, bool isMultiLine, bool isMultiHypothesis);

    void Serialize(BObj::CArchive& archive) override;

    const BObj::CUnicodeString& GetName() const { return name; }
    int GetPageIndex() const { return pageIndex; }
    bool IsMultiLine() const { return isMultiLine; }
    bool IsMultiHypothesis() const { return isMultiHypothesis; }
    // The share of training samples whose field polygon covers each cell.
    const CCoverageMap& GetLocationMap() const { return locationMap; }
    CCoverageMap& GetLocationMap() { return locationMap; }
    // The coverage of each cell by the page's other fields.
    const CCoverageMap& GetNeighbourMap() const { return neighbourMap; }
    CCoverageMap& GetNeighbourMap() { return neighbourMap; }
    // The corner points of all training polygons in normalised page
    // coordinates, brought to canonical start.
    const Zentrope::Geometry::CFPolygon& GetPolygon() const { return polygon; }
    void SetPolygon(const Zentrope::Geometry::CFPolygon& newPolygon) { polygon = newPolygon; }

private:
    BObj::CUnicodeString name;
    int pageIndex = -1;
    bool isMultiLine = false;
    bool isMultiHypothesis = false;
    CCoverageMap locationMap{};
    CCoverageMap neighbourMap{};
    Zentrope::Geometry::CFPolygon polygon;
};

using CFieldModels = BObj::CArray<BObj::CPtr<CFieldModel>>;

class CPageModel : public BObj::IObject {
public:
    CPageModel() = default;
    CPageModel(const BObj::CUnicodeString& name, const CFieldModels& fields);

    void Serialize(BObj::CArchive& archive) override;

    const BObj::CUnicodeString& GetName() const { return name; }
    int GetFieldsCount() const { return fields.Size(); }
    // An index outside [0, count) is an internal error.
    CFieldModel* GetField(int index) const;

private:
    BObj::CUnicodeString name;
    CFieldModels fields;
};

class CDocumentModel : public IDocumentModel {
public:
    CDocumentModel() = default;
    // No classifier data.
    CDocumentModel(const BObj::CUnicodeString& name, const BObj::CArray<BObj::CPtr<CPageModel>>& pages,
        int documentKind, const BObj::CArray<BObj::CUnicodeString>& generatorNames);

    void Serialize(BObj::CArchive& archive) override;

    const BObj::CUnicodeString& GetName() const { return name; }
    int GetPagesCount() const override { return pages.Size(); }
    bool HasField(const BObj::CUnicodeString& fieldName, int pageIndex) const override;
    // An index outside [0, count) is an internal error.
    CPageModel* GetPage(int index) const;
    // TDocumentKind.
    int GetDocumentKind() const { return documentKind; }
    int GetGeneratorsCount() const { return generatorNames.Size(); }
    // An index outside [0, count) is an internal error.
    const BObj::CUnicodeString& GetGeneratorName(int index) const;

    // Fields + 2: the classes of TDocumentClass and one per field, the fields
    // of page 0 first, then those of page 1.
    int GetClassCount() const { return fieldList.Size(); }
    // The field of class `classIndex`; an internal error unless
    // DC_FirstField <= classIndex < class count.
    CFieldModel* GetField(int classIndex) const;

    bool HasClassifierData() const { return classifierData != nullptr; }
    // An internal error when none is set.
    IHypothesesClassifierData* GetClassifierData() const;
    void SetClassifierData(IHypothesesClassifierData* data);

private:
    BObj::CUnicodeString name;
    BObj::CArray<BObj::CPtr<CPageModel>> pages;
    int documentKind = DK_Card;
    BObj::CPtr<IHypothesesClassifierData> classifierData;
    BObj::CArray<BObj::CUnicodeString> generatorNames;
    // Not stored: indexed by class, entries 0 and 1 null.
    CFieldModels fieldList;

    void rebuildFieldList();
};

} // namespace Image::IDReader
