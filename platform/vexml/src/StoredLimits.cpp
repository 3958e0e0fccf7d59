/*
 * Rejects bad values and names read from an archive: both bounds are inclusive, and a name may not
 * contain a null character.
 */
#include "vexml/StoredLimits.h"
#include "brioobj/Archive.h"

namespace VexML {

void CheckStoredValue(BObj::CArchive& archive, int value, int minimum, int maximum)
{
    if(value < minimum || value > maximum) {
        archive.GenerateBadArchive();
    }
}

void CheckStoredName(BObj::CArchive& archive, const BObj::CString& name, bool mayBeEmpty)
{
    if((name.IsEmpty() && !mayBeEmpty) || name.Find('\0') >= 0) {
        archive.GenerateBadArchive();
    }
}

} // namespace VexML
