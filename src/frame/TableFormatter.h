// Plain-text tables with aligned columns, for reports written to the trace.
#pragma once
#include "brioobj/UnicodeString.h"
#include <vector>

namespace Zentrope {

class CTableFormatter {
public:
    enum TAlignment {
        A_Left = 0,
        A_Right = 1,
        A_Center = 2,
    };

    struct CCell {
        BObj::CUnicodeString Text;
        int Alignment = A_Left;
    };

    CTableFormatter() = default;

    // Sets a cell, creating the rows and cells before it as needed (empty,
    // left-aligned). Internal error for a negative row or column.
    void SetCell(int row, int column, const BObj::CUnicodeString& text, int alignment);

    int GetRowCount() const { return static_cast<int>(rows.size()); }
    // The row's text without a line end and without trailing spaces; internal
    // error for a row that does not exist or an unknown alignment in a
    // non-empty cell.
    BObj::CUnicodeString GetRowText(int row) const;
    // Every row's text followed by the separator.
    BObj::CUnicodeString GetText(const BObj::CUnicodeString& lineSeparator) const;

    // The start column of each column and, last, the end of the table: every
    // column is as wide as its widest text and two characters of gap.
    const std::vector<int>& GetColumnPositions() const;

private:
    std::vector<std::vector<CCell>> rows;
    mutable std::vector<int> positions;
    mutable bool arePositionsValid = false;

    int ReservedRowLength() const;
};

} // namespace Zentrope
