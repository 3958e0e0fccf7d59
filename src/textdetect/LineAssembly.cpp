#include "textdetect/LineAssembly.h"
#include "regions/DisjointSetUnion.h"
#include "brioobj/DynamicBitSet.h"
#include "brioobj/Errors.h"

namespace Image {

namespace {

// The clustering of one chunk's lines: input line positions and the merged model.
struct CChunkResult {
    BObj::CArray<int> Lines;
    CLineModel Model;
};

BObj::CArray<int> ConcatenateFragments(const CLineSet& input, const BObj::CArray<int>& lines)
{
    BObj::CArray<int> fragments;
    for(const int line : lines) {
        fragments.Add(input.Fragments[line]);
    }
    return fragments;
}

// Clusters copies of the input models of the lines; each group becomes a list
// of input line positions with its merged model.
BObj::CArray<CChunkResult> ClusterLines(const CLineMergeSettings& settings, const CLineSet& input,
                                        const BObj::CArray<int>& lines)
{
    BObj::CArray<CLineModel> models;
    for(const int line : lines) {
        models.Add(input.Models[line]);
    }
    const BObj::CArray<BObj::CArray<int>> groups = ClusterLineModels(settings, models);
    BObjAssert(groups.Size() == models.Size());
    BObj::CArray<CChunkResult> results;
    for(int g = 0; g < groups.Size(); ++g) {
        CChunkResult result{{}, models[g]};
        for(const int member : groups[g]) {
            result.Lines.Add(lines[member]);
        }
        results.Add(std::move(result));
    }
    return results;
}

void AppendLine(CLineSet& output, BObj::CArray<int> fragments, const CLineModel& model)
{
    output.Fragments.Add(std::move(fragments));
    output.Models.Add(model);
}

// The results joined into sets that share input lines: per result the root of
// its set, and per root the input lines of the whole set.
struct CJoinedResults {
    CDisjointSetUnion Sets;
    BObj::CArray<BObj::CDynamicBitSet> Lines;
    BObj::CArray<int> Sizes;
};

CJoinedResults JoinResults(const BObj::CArray<CChunkResult>& results)
{
    const int count = results.Size();
    CJoinedResults joined;
    joined.Sets.Reset(count);
    joined.Lines.SetSize(count);
    joined.Sizes.Add(1, count);
    for(int i = 0; i < count; ++i) {
        joined.Sets.MakeSet(i);
        for(const int line : results[i].Lines) {
            joined.Lines[i].Include(line);
        }
    }
    // The results' own line sets, for the pair tests.
    const BObj::CArray<BObj::CDynamicBitSet> own = joined.Lines;
    for(int i = 0; i < count; ++i) {
        for(int j = i + 1; j < count; ++j) {
            if(!own[i].Intersects(own[j])) {
                continue;
            }
            const int rootI = joined.Sets.Find(i);
            const int rootJ = joined.Sets.Find(j);
            if(rootI != rootJ) {
                // The root of j's set takes over.
                joined.Sets.SetParent(rootI, rootJ);
                joined.Lines[rootJ] |= joined.Lines[rootI];
                joined.Sizes[rootJ] += joined.Sizes[rootI];
            }
        }
    }
    return joined;
}

BObj::CArray<int> Elements(const BObj::CDynamicBitSet& set)
{
    BObj::CArray<int> elements;
    for(int e = set.FindFirstElement(); e >= 0; e = set.FindNextElement(e)) {
        elements.Add(e);
    }
    return elements;
}

} // namespace

void AssembleLines(const CLineMergeSettings& settings, const CLineSet& input,
                   const BObj::CArray<BObj::CArray<int>>& chunks, CLineSet& output)
{
    BObjAssert(input.Models.Size() == input.Fragments.Size());
    BObjAssert(output.Models.Size() == output.Fragments.Size());
    BObj::CArray<CChunkResult> results;
    for(const BObj::CArray<int>& chunk : chunks) {
        results.Add(ClusterLines(settings, input, chunk));
    }
    if(results.IsEmpty()) {
        return;
    }
    CJoinedResults joined = JoinResults(results);
    BObj::CArray<bool> shared;
    shared.Add(false, results.Size());
    for(int i = 0; i < results.Size(); ++i) {
        shared[i] = joined.Sizes[joined.Sets.Find(i)] >= 2;
    }
    // Every joined set, in the order of its root, is clustered again as a whole.
    for(int root = 0; root < results.Size(); ++root) {
        if(!shared[root] || joined.Sets.Find(root) != root) {
            continue;
        }
        for(const CChunkResult& line : ClusterLines(settings, input, Elements(joined.Lines[root]))) {
            AppendLine(output, ConcatenateFragments(input, line.Lines), line.Model);
        }
    }
    for(int i = 0; i < results.Size(); ++i) {
        if(!shared[i]) {
            AppendLine(output, ConcatenateFragments(input, results[i].Lines), results[i].Model);
        }
    }
    BObjAssert(output.Models.Size() == output.Fragments.Size());
}

} // namespace Image
