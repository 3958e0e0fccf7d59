/*
 * Collects cells in rows of differing length and lays them out as padded text. SetCell only stores
 * a cell and marks the column positions stale; the next call that needs them measures the whole
 * table once and keeps the result. Row and table texts are built from those positions. The const
 * methods may fill this cache, so sharing a table between threads needs a lock even for reading.
 */
#include "frame/TableFormatter.h"
#include "brioobj/Errors.h"
#include <algorithm>

namespace Zentrope {

namespace {

// Added when positions are computed and subtracted again when widths are derived from them, so
// both sides must use the same value.
constexpr int ColumnGap = 2;

} // namespace

// The alignment is stored unchecked; a bad value shows up only in GetRowText.
void CTableFormatter::SetCell(int row, int column, const BObj::CUnicodeString& text, int alignment)
{
    BObjAssert(row >= 0 && column >= 0);
    if(row >= GetRowCount()) {
        // Setting row 2 of an empty table makes three rows, the first two without cells.
        rows.resize(static_cast<std::size_t>(row) + 1);
    }
    std::vector<CCell>& cells = rows[static_cast<std::size_t>(row)];
    if(column >= static_cast<int>(cells.size())) {
        cells.resize(static_cast<std::size_t>(column) + 1);
    }
    CCell& cell = cells[static_cast<std::size_t>(column)];
    cell.Text = text;
    cell.Alignment = alignment;
    arePositionsValid = false;
}

// The reference is to the cache itself, so its contents change when positions are recomputed after
// a SetCell.
const std::vector<int>& CTableFormatter::GetColumnPositions() const
{
    if(arePositionsValid) {
        return positions;
    }
    std::size_t columns = 0;
    for(const std::vector<CCell>& cells : rows) {
        columns = std::max(columns, cells.size());
    }
    positions.assign(columns + 1, 0);
    for(std::size_t c = 0; c <= columns; c++) {
        positions[c] = ColumnGap * static_cast<int>(c);
    }
    // Works left to right, as each position builds on the one before: widest texts of 3 and 5 give
    // 0, 5, 12.
    for(std::size_t c = 1; c <= columns; c++) {
        for(const std::vector<CCell>& cells : rows) {
            if(cells.size() >= c) {
                positions[c] = std::max(positions[c], positions[c - 1] + ColumnGap + cells[c - 1].Text.Length());
            }
        }
    }
    arePositionsValid = true;
    return positions;
}

int CTableFormatter::ReservedRowLength() const
{
    // The last column needs no gap: 0, 5, 12 gives 10. An empty table has the single position 0,
    // and the limit keeps -2 from becoming a huge size.
    return std::max(GetColumnPositions().back() - ColumnGap, 0);
}

BObj::CUnicodeString CTableFormatter::GetRowText(int row) const
{
    BObjAssert(row >= 0 && row < GetRowCount());
    const std::vector<int>& p = GetColumnPositions();
    std::u16string text;
    text.reserve(static_cast<std::size_t>(ReservedRowLength()));
    const std::vector<CCell>& cells = rows[static_cast<std::size_t>(row)];
    for(std::size_t i = 0; i < cells.size(); i++) {
        const CCell& cell = cells[i];
        if(cell.Text.IsEmpty()) {
            // The next non-empty cell pads across the skipped one, so trailing empty cells add no
            // spaces.
            continue;
        }
        // With positions 5 and 12, a text of 2 has 3 free: right alignment shifts it by 3,
        // centering by 1.
        const int freeSpace = p[i + 1] - p[i] - ColumnGap - cell.Text.Length();
        BObjAssert(freeSpace >= 0);
        int offset = 0;
        switch(cell.Alignment) {
        case A_Left:
            break;
        case A_Right:
            offset = freeSpace;
            break;
        case A_Center:
            offset = freeSpace / 2;
            break;
        default:
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        text.append(static_cast<std::size_t>(p[i]) - text.size(), u' ');
        text.append(static_cast<std::size_t>(offset), u' ');
        text += cell.Text.Str();
    }
    return BObj::CUnicodeString(std::move(text));
}

BObj::CUnicodeString CTableFormatter::GetText(const BObj::CUnicodeString& lineSeparator) const
{
    std::u16string text;
    text.reserve(static_cast<std::size_t>(ReservedRowLength() + lineSeparator.Length()) * rows.size());
    for(int row = 0; row < GetRowCount(); row++) {
        text += GetRowText(row).Str();
        text += lineSeparator.Str();
    }
    return BObj::CUnicodeString(std::move(text));
}

} // namespace Zentrope
