/*
 * Checks an index's three numbers once, at construction, and compares two parameter objects number
 * by number, so that indexes fit each other only when all three are equal.
 */
#include "lsh/InvertedLshMatchIndex.h"

namespace Image {

CInvertedLshMatchIndexParams::CInvertedLshMatchIndexParams(int tables, int bits, int auxBits) :
    tablesCount(tables), keyBits(bits), auxDataBits(auxBits)
{
    BObjAssert(tablesCount > 0 && keyBits >= 1 && keyBits <= 64);
    BObjAssert(auxDataBits >= 0);
}

bool AreEqualIndexParams(const IInvertedLshMatchIndexParams& a, const IInvertedLshMatchIndexParams& b)
{
    return a.GetTablesCount() == b.GetTablesCount() && a.GetKeyBits() == b.GetKeyBits()
        && a.GetAuxDataBits() == b.GetAuxDataBits();
}

} // namespace Image
