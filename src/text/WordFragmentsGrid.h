// A spatial index of word fragments: the letters of every added fragment are
// bucketed into square cells, and a query returns the other fragments met
// in the cells that the query's letters cover after widening by a margin.
// Limits pair tests to neighbours instead of all pairs. Reference counted;
// it has no stored form.
#pragma once
#include "text/TextWordFragment.h"
#include "brioobj/Array.h"
#include "brioobj/HashTable.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

// Fragments (or pointers to them) as hash keys: hashed by their letter-set
// hash, equal only as the same object.
struct CFragmentIdentityHash {
    static int HashKey(const CTextWordFragment* fragment) { return static_cast<int>(fragment->LetterSetHash); }
    static bool IsEqual(const CTextWordFragment* a, const CTextWordFragment* b) { return a == b; }
    static int HashKey(const BObj::CPtr<CTextWordFragment>& fragment) { return HashKey(fragment.Ptr()); }
    static bool IsEqual(const BObj::CPtr<CTextWordFragment>& a, const BObj::CPtr<CTextWordFragment>& b)
    {
        return a.Ptr() == b.Ptr();
    }
};

using CFragmentPointerSet = BObj::CHashTable<const CTextWordFragment*, CFragmentIdentityHash>;

class CWordFragmentsGrid : public BObj::IObject {
public:
    // The largest margin a query may ask for.
    static constexpr int MaxMargin = 1 << 20;

    // cellSize > 0 (internal error otherwise).
    explicit CWordFragmentsGrid(int cellSize);

    int GetCellSize() const { return cellSize; }
    // Every added fragment, in insertion order.
    const BObj::CArray<BObj::CPtr<CTextWordFragment>>& GetFragments() const { return fragments; }
    bool HasFragment(const CTextWordFragment* fragment) const { return members.Has(fragment); }

    // Registers the fragment in every cell its letters cover. Adding the
    // same object twice is an internal error; equal fragments are distinct.
    void AddFragment(const BObj::CPtr<CTextWordFragment>& fragment);

    // The cells (x = column, y = row) covered by the fragment's letter
    // rectangles widened by margin (0 <= margin <= MaxMargin), each once, in
    // the order first met along the letters.
    void GetCoveredCells(const CTextWordFragment& fragment, int margin, BObj::CArray<BObj::CPoint>& cells) const;

    // The other added fragments that share a cell with the query widened by
    // ceil(margin), each once, in the order met over the query's cells and
    // the cells' entries. The query must have been added; 0 <= margin <= MaxMargin.
    void FindNeighbours(const CTextWordFragment& fragment, double margin,
                        BObj::CArray<CTextWordFragment*>& neighbours) const;

private:
    const int cellSize;
    BObj::CArray<BObj::CPtr<CTextWordFragment>> fragments;
    CFragmentPointerSet members;
    // The fragments of each cell in the order they were added.
    BObj::CMap<BObj::CPoint, BObj::CArray<CTextWordFragment*>> cells;
};

} // namespace Image
