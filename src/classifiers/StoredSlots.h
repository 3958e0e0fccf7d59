// The stored slot list of the thumbnail patterns (the thumbnail classifier's
// and the legacy one's): the slot count N, then for each slot its index and
// its content, then N again as the end mark.
#pragma once
#include "brioobj/Archive.h"
#include <functional>

namespace Image {

// Reads the slots in order, each slot's content through readSlot. A negative
// count, a count of slots of at least minimumSlotBytes each that the rest of
// the stream cannot hold, or an index other than the next slot (after the
// last, the end mark) is ERR_BAD_ARCHIVE.
inline void ReadStoredSlots(BObj::CArchive& archive, int minimumSlotBytes, const std::function<void()>& readSlot)
{
    int count = 0;
    archive >> count;
    archive.CheckStoredCount(count, minimumSlotBytes);
    for(int next = 0;; ++next) {
        int index = 0;
        archive >> index;
        if(index == count && next == count) {
            return;
        }
        if(index != next || index >= count) {
            archive.GenerateBadArchive();
        }
        readSlot();
    }
}

} // namespace Image
