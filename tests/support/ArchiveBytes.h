// Archive round trips through memory for tests of stored forms: the bytes an
// object writes, and loading an object from given bytes under a file name
// (errors name the file).
#pragma once
#include "support/StoredBytes.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/Object.h"
#include <functional>

namespace TestSupport {

inline TBytes StoredBytesOf(const std::function<void(BObj::CArchive&)>& write)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        write(archive);
    }
    return {file.GetBuffer(), file.GetBuffer() + file.GetLength()};
}

inline void LoadFromBytes(const TBytes& bytes, BObj::IObject& object, const char16_t* fileName)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(fileName);
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    object.Serialize(archive);
}

} // namespace TestSupport
