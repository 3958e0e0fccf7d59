// Bounds of the settings a stored network model may hold.
//
// They are generous for real networks and keep a damaged or hostile file from
// making a run ask for unbounded memory or work; loading refuses any value
// outside them as bad data (ERR_BAD_ARCHIVE). docs/archive-format.md lists
// which setting each bound applies to.
#pragma once
#include "vexml/Export.h"
#include "brioobj/String.h"

namespace BObj {
class CArchive;
}

namespace VexML {

// Sides: image target sizes, filter and window sides, strides, dilations and
// dilated filter spans, model input sides.
constexpr int MaxStoredSide = 8192;
// Filter counts, fully connected element counts, channel counts.
constexpr int MaxStoredCount = 1 << 20;
// A padding is at most half the dilated filter span, or at most this much.
constexpr int MaxStoredFreePadding = 16;
// Upsampling copy counts.
constexpr int MaxStoredCopyCount = 64;

// Loading: ERR_BAD_ARCHIVE unless minimum <= value <= maximum.
VEXML_EXPORT void CheckStoredValue(BObj::CArchive& archive, int value, int minimum, int maximum);
// Loading: ERR_BAD_ARCHIVE when a stored name holds a NUL byte (its C form
// would differ from the stored bytes) or, unless `mayBeEmpty`, is empty.
VEXML_EXPORT void CheckStoredName(BObj::CArchive& archive, const BObj::CString& name, bool mayBeEmpty = false);

} // namespace VexML
