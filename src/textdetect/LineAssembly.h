// Line assembly of the lines tracker: lines are cut into overlapping chunks,
// each chunk is clustered on its own, and every set of chunk results that
// share an input line is clustered again as a whole.
#pragma once
#include "textdetect/LineModel.h"

namespace Image {

// Line models and, at the same positions, the lines' fragment lists.
struct CLineSet {
    BObj::CArray<CLineModel> Models;
    BObj::CArray<BObj::CArray<int>> Fragments;
};

// Clusters the input lines chunk by chunk (each chunk lists input line
// positions), joins the chunk results that share input lines, directly or
// through others, and clusters each joined set again from the input models.
// Appends to the output, first the lines of the joined sets in the order of
// their root results, then the results shared with no other. A fragment list
// of the output concatenates the input lists of its lines. Line sets whose
// two arrays differ in length are an internal error.
void AssembleLines(const CLineMergeSettings& settings, const CLineSet& input,
                   const BObj::CArray<BObj::CArray<int>>& chunks, CLineSet& output);

} // namespace Image
