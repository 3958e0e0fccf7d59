// Stored bytes of archive forms for the feature tests: what a store writes,
// and what a load of given bytes raises.
#pragma once
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <functional>

namespace FeaturesTests {

using TestSupport::TBytes;

inline TBytes StoredBytes(const std::function<void(BObj::CArchive&)>& store)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        store(archive);
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

inline void LoadBytes(const TBytes& bytes, const std::function<void(BObj::CArchive&)>& load)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    load(archive);
}

// The check error a load of the bytes raises, "" when it loads.
inline std::string LoadError(const TBytes& bytes, const std::function<void(BObj::CArchive&)>& load)
{
    return TestSupport::CheckErrorId([&] { LoadBytes(bytes, load); });
}

using TestSupport::Joined;

} // namespace FeaturesTests
