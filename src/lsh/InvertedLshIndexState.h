// The state archive of the on-disk LSH index ("aux_inv.dat"): the names of
// the key tables and of their SQLite indexes, whether the tables are sorted
// and how many items were added. The names go into SQL text, so loading takes
// only names the index could have made (letters, digits and '_', starting
// with a letter); any other name is bad data.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/BaseFile.h"
#include "brioobj/UnicodeString.h"
#include <cstdint>

namespace Image {

struct CInvertedLshIndexState {
    BObj::CArray<BObj::CUnicodeString> TableNames;
    BObj::CArray<BObj::CUnicodeString> IndexNames;
    bool IsSorted = false;
    // -1 when the archive (the older form) did not record it.
    int64_t ItemsCount = 0;
};

// True for a name the index can put into SQL text unquoted.
bool IsLshTableName(const BObj::CUnicodeString& name);

// The current form (marker 0, version 1, both name lists, sorted flag, items
// count).
void StoreInvertedLshIndexState(BObj::CBaseFile& file, const CInvertedLshIndexState& state);
// Either form from the start of the file; the older one (the two name lists
// only) gives unsorted tables and an items count of -1. ERR_BAD_ARCHIVE for
// damaged data.
CInvertedLshIndexState LoadInvertedLshIndexState(BObj::CBaseFile& file);

// The file form: written to a sibling file first and then renamed over the
// path, so that a failed write leaves the previous archive in place.
void WriteInvertedLshIndexState(const BObj::CUnicodeString& path, const CInvertedLshIndexState& state);
CInvertedLshIndexState ReadInvertedLshIndexState(const BObj::CUnicodeString& path);

} // namespace Image
