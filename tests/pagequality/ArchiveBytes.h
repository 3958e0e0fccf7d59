// The stored bytes of an object's own form, and loading an object from bytes,
// for the tests of the assessment's parameter objects.
#pragma once
#include "support/StoredBytes.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Object.h"

namespace AssessmentTest {

inline TestSupport::TBytes OwnFormOf(BObj::IObject& object)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        object.Serialize(archive);
        archive.Close();
    }
    return TestSupport::TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

inline void LoadOwnForm(BObj::IObject& object, const TestSupport::TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"metaparams.archive");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    object.Serialize(archive);
}

} // namespace AssessmentTest
