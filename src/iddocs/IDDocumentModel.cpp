#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReaderLocationProcessor.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image::IDReader {

BOBJ_REGISTER_CLASS(CDocumentModel, u"Image.Analysis.IDReader.DocumentModel.Internal");
BOBJ_REGISTER_CLASS(CPageModel, u"Image.Analysis.IDReader.PageModel.Internal");
BOBJ_REGISTER_CLASS(CFieldModel, u"Image.Analysis.IDReader.FieldModel.Internal");

namespace {

constexpr int CurrentVersion = 0;

// A stored int32 count; a negative one, or one the rest of the stream cannot
// hold, is bad data.
int serializeCount(BObj::CArchive& archive, int count, int minimumItemBytes)
{
    archive.Serialize(count);
    if(archive.IsLoading()) {
        archive.CheckStoredCount(count, minimumItemBytes);
    }
    return count;
}

// A loaded polymorphic object of class T: anything else, the null marker
// included, is bad data.
template<class T>
BObj::CPtr<T> readChild(BObj::CArchive& archive)
{
    const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
    T* child = dynamic_cast<T*>(object.Ptr());
    if(child == nullptr) {
        archive.GenerateBadArchive();
    }
    return BObj::CPtr<T>(child);
}

template<class T>
void serializeChildren(BObj::CArchive& archive, BObj::CArray<BObj::CPtr<T>>& children)
{
    // A stored child takes at least the null marker's byte.
    const int count = serializeCount(archive, children.Size(), 1);
    if(archive.IsStoring()) {
        for(int i = 0; i < count; ++i) {
            archive.WriteObject(children[i].Ptr());
        }
        return;
    }
    BObj::CArray<BObj::CPtr<T>> loaded;
    for(int i = 0; i < count; ++i) {
        loaded.Add(readChild<T>(archive));
    }
    children = loaded;
}

// Loaded values must be finite: the location features add and compare them.
void serializeMap(BObj::CArchive& archive, CCoverageMap& map)
{
    for(float& value : map) {
        archive.Serialize(value);
        if(archive.IsLoading() && !std::isfinite(value)) {
            archive.GenerateBadArchive();
        }
    }
}

// Field polygons are in normalised page coordinates; a point further than
// ten page sizes away from the page (or not finite) is bad data, which the
// convex-polygon algorithms of the location features could not take.
constexpr double MaxNormalisedCoordinate = 10.0;

bool isSaneCoordinate(double value)
{
    return std::isfinite(value) && std::fabs(value) <= MaxNormalisedCoordinate;
}

void serializePolygon(BObj::CArchive& archive, Zentrope::Geometry::CFPolygon& polygon)
{
    constexpr int pointBytes = 16;
    const int count = serializeCount(archive, polygon.GetCount(), pointBytes);
    if(archive.IsStoring()) {
        for(const CFPoint& point : polygon.GetPoints()) {
            archive << point.x << point.y;
        }
        return;
    }
    BObj::CArray<CFPoint> points;
    for(int i = 0; i < count; ++i) {
        CFPoint point;
        archive >> point.x >> point.y;
        if(!isSaneCoordinate(point.x) || !isSaneCoordinate(point.y)) {
            archive.GenerateBadArchive();
        }
        points.Add(point);
    }
    polygon = MakeCanonicalStartPolygon(points.GetPtr(), points.Size());
}

// What the reader and the trainer rely on, as the model builder makes it:
// every field of page k names page k as its own, and a field of several
// lines also takes several hypotheses.
bool arePagesConsistent(const BObj::CArray<BObj::CPtr<CPageModel>>& pages)
{
    for(int k = 0; k < pages.Size(); ++k) {
        for(int i = 0; i < pages[k]->GetFieldsCount(); ++i) {
            const CFieldModel* field = pages[k]->GetField(i);
            if(field->GetPageIndex() != k || (field->IsMultiLine() && !field->IsMultiHypothesis())) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

CFieldModel::CFieldModel() = default;

CFieldModel::CFieldModel(const BObj::CUnicodeString& fieldName, int page, bool multiLine, bool multiHypothesis) :
    name(fieldName), pageIndex(page), isMultiLine(multiLine), isMultiHypothesis(multiHypothesis)
{
}

void CFieldModel::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(CurrentVersion);
    archive.Serialize(name);
    archive.Serialize(pageIndex);
    archive.Serialize(isMultiLine);
    archive.Serialize(isMultiHypothesis);
    serializeMap(archive, locationMap);
    serializeMap(archive, neighbourMap);
    serializePolygon(archive, polygon);
}

CPageModel::CPageModel(const BObj::CUnicodeString& pageName, const CFieldModels& pageFields) :
    name(pageName), fields(pageFields)
{
}

void CPageModel::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(CurrentVersion);
    archive.Serialize(name);
    serializeChildren(archive, fields);
}

CFieldModel* CPageModel::GetField(int index) const
{
    BObjAssert(index >= 0 && index < fields.Size());
    return fields[index].Ptr();
}

CDocumentModel::CDocumentModel(const BObj::CUnicodeString& modelName, const BObj::CArray<BObj::CPtr<CPageModel>>& modelPages,
        int kind, const BObj::CArray<BObj::CUnicodeString>& generators) :
    name(modelName), pages(modelPages), documentKind(kind), generatorNames(generators)
{
    rebuildFieldList();
}

void CDocumentModel::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(CurrentVersion);
    archive.Serialize(name);
    serializeChildren(archive, pages);
    if(archive.IsStoring()) {
        archive.WriteSmallValue(documentKind);
        archive.WriteObject(classifierData.Ptr());
    } else {
        documentKind = archive.ReadSmallValue();
        const BObj::CPtr<BObj::IObject> data = archive.ReadObject();
        classifierData = dynamic_cast<IHypothesesClassifierData*>(data.Ptr());
        if(data != nullptr && classifierData == nullptr) {
            archive.GenerateBadArchive();
        }
    }
    // A stored string takes at least its length's byte.
    const int count = serializeCount(archive, generatorNames.Size(), 1);
    if(archive.IsLoading()) {
        generatorNames.DeleteAll();
        generatorNames.SetSize(count);
    }
    for(int i = 0; i < count; ++i) {
        archive.Serialize(generatorNames[i]);
    }
    if(archive.IsLoading()) {
        if(!arePagesConsistent(pages)) {
            archive.GenerateBadArchive();
        }
        rebuildFieldList();
    }
}

CPageModel* CDocumentModel::GetPage(int index) const
{
    BObjAssert(index >= 0 && index < pages.Size());
    return pages[index].Ptr();
}

const BObj::CUnicodeString& CDocumentModel::GetGeneratorName(int index) const
{
    BObjAssert(index >= 0 && index < generatorNames.Size());
    return generatorNames[index];
}

CFieldModel* CDocumentModel::GetField(int classIndex) const
{
    BObjAssert(classIndex >= DC_FirstField && classIndex < fieldList.Size());
    return fieldList[classIndex].Ptr();
}

bool CDocumentModel::HasField(const BObj::CUnicodeString& fieldName, int pageIndex) const
{
    for(int c = DC_FirstField; c < fieldList.Size(); ++c) {
        if(fieldList[c]->GetPageIndex() == pageIndex && fieldList[c]->GetName() == fieldName) {
            return true;
        }
    }
    return false;
}

IHypothesesClassifierData* CDocumentModel::GetClassifierData() const
{
    BObjAssert(classifierData != nullptr);
    return classifierData.Ptr();
}

void CDocumentModel::SetClassifierData(IHypothesesClassifierData* data)
{
    classifierData = data;
}

void CDocumentModel::rebuildFieldList()
{
    fieldList.DeleteAll();
    fieldList.Add(BObj::CPtr<CFieldModel>(), DC_FirstField);
    for(const BObj::CPtr<CPageModel>& page : pages) {
        for(int i = 0; i < page->GetFieldsCount(); ++i) {
            fieldList.Add(BObj::CPtr<CFieldModel>(page->GetField(i)));
        }
    }
}

} // namespace Image::IDReader
