// Storing and loading polymorphic objects in memory, and the byte forms the
// tests of damaged model files put together.
#pragma once
#include "support/StoredBytes.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Ptr.h"
#include <string>

namespace IDDocsTests {

inline TestSupport::TBytes StoreObject(BObj::IObject* object)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(object);
    }
    return TestSupport::TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

inline BObj::CPtr<BObj::IObject> LoadObject(const TestSupport::TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"model.pat");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return archive.ReadObject();
}

// A registered class name in the polymorphic object's 8-bit string form,
// followed by the version record 0.
inline TestSupport::TBytes ObjectHeader(const std::string& className)
{
    TestSupport::TBytes bytes{static_cast<BObj::BYTE>(className.size())};
    bytes.insert(bytes.end(), className.begin(), className.end());
    bytes.push_back(0);
    return bytes;
}

inline const TestSupport::TBytes NullObject{0};

} // namespace IDDocsTests
