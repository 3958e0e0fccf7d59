/*
 * Keeps an ordered array of counted references to detected objects, with null items allowed, and
 * stores it in an archive. Converting and cloning walk the array by index and tolerate nulls, so a
 * clone has the same item at the same position. Saving writes the count and then the items, while
 * loading fills a second array that replaces the first at the end. New collections, clones
 * included, come from the class factory under the registered name, so they depend on the
 * registration having taken place.
 */
#include "detectedobjects/DetectedObjects.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

// The collection "Image.Analysis.DetectedObjects". Stored form: version 0,
// an int32 count, then each item as a polymorphic object (null for a null item).
class CDetectedObjects : public IDetectedObjects {
public:
    int GetSize() const override { return objects.Size(); }
    IDetectedObject* GetAt(int index) const override;
    void Add(IDetectedObject* object) override { objects.Add(BObj::CPtr<IDetectedObject>(object)); }
    void DeleteAt(int index) override;
    void ConvertCoordinates(const ICoordinatesConverter* converter, bool flag) override;
    BObj::CPtr<IDetectedObjects> Clone() const override;
    const CDetectedObjectArray& GetObjectArray() const override { return objects; }
    CDetectedObjectArray& GetObjectArrayForUpdate() override { return objects; }

    void Serialize(BObj::CArchive& archive) override;

private:
    CDetectedObjectArray objects;

    void load(BObj::CArchive& archive);
};

BOBJ_REGISTER_CLASS(CDetectedObjects, DetectedObjectsClassName);

IDetectedObject* CDetectedObjects::GetAt(int index) const
{
    BObjAssert(index >= 0 && index < objects.Size());
    return objects[index].Ptr();
}

void CDetectedObjects::DeleteAt(int index)
{
    BObjAssert(index >= 0 && index < objects.Size());
    objects.DeleteAt(index);
}

void CDetectedObjects::ConvertCoordinates(const ICoordinatesConverter* converter, bool flag)
{
    for(int i = 0; i < GetSize(); ++i) {
        if(IDetectedObject* object = GetAt(i); object != nullptr) {
            object->ConvertCoordinates(converter, flag);
        }
    }
}

BObj::CPtr<IDetectedObjects> CDetectedObjects::Clone() const
{
    const BObj::CPtr<IDetectedObjects> copy = CreateDetectedObjects();
    for(int i = 0; i < GetSize(); ++i) {
        const IDetectedObject* object = GetAt(i);
        // The result of Clone() is a temporary that lives until the end of this statement, and Add
        // takes its own reference before then.
        copy->Add(object == nullptr ? nullptr : object->Clone().Ptr());
    }
    return copy;
}

void CDetectedObjects::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsLoading()) {
        load(archive);
        return;
    }
    archive << objects.Size();
    for(const BObj::CPtr<IDetectedObject>& object : objects) {
        archive.WriteObject(object.Ptr());
    }
}

// Reads into a new array and takes it only when every item was read, so a
// bad archive leaves the collection empty.
void CDetectedObjects::load(BObj::CArchive& archive)
{
    objects.FreeBuffer();
    int count = 0;
    archive >> count;
    // The count is checked before it sizes the array, because a damaged archive could hold a
    // negative or huge one.
    archive.CheckStoredCount(count, 1);
    CDetectedObjectArray loaded;
    loaded.SetBufferSize(count);
    loaded.SetSize(count);
    for(BObj::CPtr<IDetectedObject>& item : loaded) {
        const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
        // A stored null stays a null item. An object of another class also gives null, but from
        // the cast, and that is a bad archive, so the two cases must be told apart before casting.
        if(object != nullptr) {
            item = dynamic_cast<IDetectedObject*>(object.Ptr());
            if(item == nullptr) {
                archive.GenerateBadArchive();
            }
        }
    }
    objects = std::move(loaded);
}

} // namespace

BObj::CPtr<IDetectedObjects> CreateDetectedObjects()
{
    const BObj::CPtr<IDetectedObjects> objects = BObj::CreateObject<IDetectedObjects>(DetectedObjectsClassName);
    BObjAssert(objects != nullptr);
    return objects;
}

} // namespace Image
