#include "brioobj/BaseFile.h"
#include "brioobj/Errors.h"
#include <climits>

namespace BObj {

CBaseFile::~CBaseFile() = default;

int CBaseFile::GetLength32() const
{
    const INT64 length = GetLength();
    BObjAssert(length >= 0 && length <= INT_MAX);
    return static_cast<int>(length);
}

} // namespace BObj
