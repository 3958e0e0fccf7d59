#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"

namespace BObj {

CPtr<IObject> DuplicateObject(const IObject& object)
{
    CMemoryFile file;
    {
        CArchive store(file, CArchive::Storing);
        // Storing leaves the object as it is; Serialize is not const because
        // one routine serves both directions.
        store.WriteObject(const_cast<IObject*>(&object));
        store.Close();
    }
    file.SeekToBegin();
    CArchive load(file, CArchive::Loading);
    CPtr<IObject> copy = load.ReadObject();
    load.Close();
    return copy;
}

} // namespace BObj
