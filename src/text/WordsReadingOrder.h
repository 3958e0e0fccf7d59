// The reading order of words: line by line across the first line direction
// (downwards for horizontal text), and along each line (rightwards). Lines
// are told apart by gaps of more than 0.8 of the mean letter height between
// neighbouring words across the lines, and a run still spanning that much is
// split at its widest gap. Broken preconditions are internal errors.
#pragma once
#include "text/TextLineDirections.h"
#include "brioobj/Array.h"

namespace Image {

struct CReadingOrderRecord {
    int WordIndex = 0;
    int LineNumber = 0;
    // Along the lines (the smallest of the word's bounding corners) and across them.
    double Along = 0.0;
    double Across = 0.0;
};

// Reorders two or more words (same objects, each once) into reading order
// along the first direction, or the horizontal (1, 0, 0) without any; the
// words need computed properties and a positive mean letter height on
// average. Fewer than two words are left as they are.
void BuildWords(const CLineDirections& directions, CWordFragments& words);

// Within records[from..to] (sorted by Across), while the run spans at least
// the threshold: sets the flag k - 1 of the widest gap before record k (the
// first of equal gaps), splits the part before it the same way and goes on
// with the rest. Needs at least two records, one flag fewer than records and
// 0 <= from <= to < records.
void SplitLineGroup(const BObj::CArray<CReadingOrderRecord>& records, int from, int to, double threshold,
                    BObj::CArray<bool>& splitFlags);

} // namespace Image
