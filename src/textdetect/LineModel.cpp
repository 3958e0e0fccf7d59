/*
 * Turns lists of fragments into line models and merges the closest models until no pair is near
 * enough. BuildLineModels sums the fragments' profiles and extents, and MakeLineModel makes the
 * sum cumulative, so summing with += has to be finished by then; later profiles are combined with
 * Blend. ClusterLineModels works in place on the caller's array, with CDistanceTable holding the
 * pair distances at the same positions. The models therefore have to change first and the table
 * after them.
 */
#include "textdetect/LineModel.h"
#include "regions/RegionObjects.h"
#include "geometry/FloatLine.h"
#include "geometry/Numeric.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Image {

namespace {

constexpr double DoubleEpsilon = 2.220446049250313e-16;
// 1 - 2^-23: a cumulative bin below it has not reached the whole profile.
constexpr double AlmostOne = 0.9999998807907104;
// Two extents of 100 pixels sharing 10 give 10 / 190 = 0.053 and are passed over; sharing 9 they
// give 9 / 191 = 0.047 and may merge.
constexpr double LargestOverlap = 0.05;
// The distance of a pair passed over for its overlap.
constexpr double ExcludedDistance = std::numeric_limits<double>::max();

CFPoint QuadrangleCentre(const Zentrope::Geometry::CPolygon& quadrangle)
{
    return Zentrope::Geometry::CFPolygon(quadrangle).GetCenter();
}

// a * wa + b * wb over wa + wb.
CFPoint WeightedMean(const CFPoint& a, double wa, const CFPoint& b, double wb)
{
    const double total = wa + wb;
    return CFPoint((a.x * wa + b.x * wb) / total, (a.y * wa + b.y * wb) / total);
}

// Merges model c into model r. Models without area are weighted by their
// fragment counts, so that they merge like any other.
void MergeModels(CLineModel& r, const CLineModel& c)
{
    const double total = r.Weight + c.Weight;
    BObjAssert(r.Weight >= 0 && c.Weight >= 0 && std::isfinite(total));
    // The counts are taken before r.Fragments grows below; read later, nr would include the
    // fragments of c.
    const double nr = r.Fragments.Size();
    const double nc = c.Fragments.Size();
    // The counts step in when both areas are zero, which keeps the divisor of the weighted means
    // above zero.
    const double wr = total > 0 ? r.Weight : nr;
    const double wc = total > 0 ? c.Weight : nc;
    r.Centroid = WeightedMean(c.Centroid, wc, r.Centroid, wr);
    // Weighting by fragment count keeps this the plain mean over all fragments: three of mean
    // height 20 and one of 12 give (60 + 12) / 4 = 18.
    r.MeanHeight = (nc * c.MeanHeight + nr * r.MeanHeight) / (nc + nr);
    r.Fragments.Add(c.Fragments);
    // Copies of a model share its extent: the merged one gets its own.
    r.Extent = r.Extent->Clone();
    r.Extent->Unite(*c.Extent);
    // A weighted mean of two cumulative profiles is again cumulative, so nothing is summed anew.
    // With weights 300 and 100, bins of 0.8 and 0.4 become 0.7.
    r.Profile = CLinesTrackerProfile::Blend(r.Profile, wr, c.Profile, wc);
    r.Weight = total;
}

// Works on clones because Unite and Intersect change the region they are called on. Two empty
// extents count as not overlapping.
double GetOverlap(const CLineModel& a, const CLineModel& b)
{
    const BObj::CPtr<IRegion> united = a.Extent->Clone();
    united->Unite(*b.Extent);
    const BObj::CPtr<IRegion> common = a.Extent->Clone();
    common->Intersect(*b.Extent);
    const int unitedArea = united->GetArea();
    return unitedArea == 0 ? 0.0 : static_cast<double>(common->GetArea()) / unitedArea;
}

// The first bin of the profile above the double epsilon, or its size.
int FirstStartedBin(const CLinesTrackerProfile& profile)
{
    for(int i = profile.First(); i < profile.End(); ++i) {
        if(profile[i] > DoubleEpsilon) {
            return i;
        }
    }
    // With no stored bin started, a nonzero tail makes End() the first started bin. The size means
    // that no bin has started and leaves the minimum in GetBinRange unaffected.
    return profile.End() < profile.Size() && profile.Tail() > DoubleEpsilon ? profile.End() : profile.Size();
}

// The last bin of the profile below AlmostOne, or -1.
int LastUnfinishedBin(const CLinesTrackerProfile& profile)
{
    // A tail that stays short of the whole, as for a total below 1, leaves the profile unfinished
    // up to its last bin.
    if(profile.End() < profile.Size() && profile.Tail() < AlmostOne) {
        return profile.Size() - 1;
    }
    for(int i = profile.End() - 1; i >= profile.First(); --i) {
        if(profile[i] < AlmostOne) {
            return i;
        }
    }
    // Bins before First() are zero and so unfinished, which makes the one just before the span the
    // last; for a span starting at 0 this gives -1.
    return profile.First() - 1;
}

// [first, end) of the bins where some profile has started and some has not ended.
std::pair<int, int> GetBinRange(const BObj::CArray<CLineModel>& models)
{
    // Needs at least one model. With spans {0.5, 1} from bin 4 and {1} from bin 6, both with tail
    // 1, the range is [4, 6): before it both profiles are 0, after it both are 1.
    const int size = models[0].Profile.Size();
    int first = size;
    int last = -1;
    for(const CLineModel& model : models) {
        BObjAssert(model.Profile.Size() == size);
        first = std::min(first, FirstStartedBin(model.Profile));
        last = std::max(last, LastUnfinishedBin(model.Profile));
    }
    return {first, last + 1};
}

// The symmetric matrix of the models' distances, zeros on the diagonal.
class CDistanceTable {
public:
    CDistanceTable(const BObj::CArray<CLineModel>& models, const CLineMergeSettings& settings, std::pair<int, int> bins)
        : models(models), settings(settings), bins(bins)
    {
        const int count = models.Size();
        rows.SetSize(count);
        for(int i = 0; i < count; ++i) {
            rows[i].Add(0.0, count);
        }
        for(int i = 0; i < count; ++i) {
            for(int j = i + 1; j < count; ++j) {
                Set(i, j, Distance(i, j));
            }
        }
    }

    double Get(int r, int c) const { return rows[r][c]; }
    void Set(int r, int c, double value)
    {
        rows[r][c] = value;
        rows[c][r] = value;
    }
    // The first pair in row order with the smallest distance; false for fewer than two models.
    bool FindClosest(int& bestRow, int& bestColumn) const
    {
        bool found = false;
        for(int r = 0; r < rows.Size(); ++r) {
            for(int c = r + 1; c < rows.Size(); ++c) {
                // The strict comparison keeps the first of equal pairs. Testing found first also
                // avoids reading the table at positions left from an earlier call, which may be
                // gone after a merge.
                if(!found || rows[r][c] < rows[bestRow][bestColumn]) {
                    bestRow = r;
                    bestColumn = c;
                    found = true;
                }
            }
        }
        return found;
    }
    // Drops the model c and measures the model r again against all others.
    void Merged(int r, int c)
    {
        // Expects the models to have lost c and r to be merged already, since Distance reads them
        // at the new positions. With r < c, as FindClosest returns them, r does not shift.
        // Measuring r again also clears its exclusions for overlap, while those between other
        // models stay.
        rows.DeleteAt(c);
        for(auto& row : rows) {
            row.DeleteAt(c);
        }
        for(int j = 0; j < rows.Size(); ++j) {
            if(j != r) {
                Set(r, j, Distance(r, j));
            }
        }
    }

private:
    // A reference, so that distances are measured on the models as they are after each merge; the
    // array has to outlive the table.
    const BObj::CArray<CLineModel>& models;
    const CLineMergeSettings& settings;
    const std::pair<int, int> bins;
    BObj::CArray<BObj::CArray<double>> rows;

    double Distance(int i, int j) const
    {
        return GetLineDistance(models[i], models[j], settings, bins.first, bins.second);
    }
};

} // namespace

CLinesTrackerProfile::CLinesTrackerProfile(int size) : size(size)
{
    BObjAssert(size >= 1);
}

CLinesTrackerProfile::CLinesTrackerProfile(const CFixedSizeVector& dense) :
    size(dense.Size()), values(dense.GetArray().begin(), dense.GetArray().end())
{
}

CLinesTrackerProfile::CLinesTrackerProfile(int size, int first, std::vector<double> values, double tail) :
    size(size), first(first), values(std::move(values)), tail(tail)
{
    // End() reads the member values here; the parameter of that name has already been moved from.
    BObjAssert(first >= 0 && End() <= size);
}

CLinesTrackerProfile& CLinesTrackerProfile::operator+=(const CLinesTrackerProfile& other)
{
    BObjAssert(other.size == size);
    if(other.values.empty() && other.tail == 0) {
        return *this;
    }
    // An empty sum takes over the other's span. Otherwise a fresh profile, whose span starts at 0,
    // would store 910 bins after adding a span from 900 to 910 instead of 10.
    if(values.empty() && tail == 0) {
        *this = other;
        return *this;
    }
    const int from = std::min(first, other.first);
    const int to = std::max(End(), other.End());
    std::vector<double> sums(static_cast<size_t>(to - from));
    for(int i = from; i < to; ++i) {
        // Indexing yields 0 or the tail outside a profile's own span, so gaps need no special
        // case. It depends on the old first and values, which are replaced only after the loop.
        sums[static_cast<size_t>(i - from)] = (*this)[i] + other[i];
    }
    first = from;
    values = std::move(sums);
    tail += other.tail;
    return *this;
}

void CLinesTrackerProfile::MakeCumulative()
{
    // A summed profile has a zero tail; after the span its prefix sum stays at the total.
    BObjAssert(tail == 0);
    for(size_t i = 1; i < values.size(); ++i) {
        values[i] += values[i - 1];
    }
    const double total = values.empty() ? 0.0 : values.back();
    // Totals below 1 are not scaled up: {0.2, 0.3} becomes {0.2, 0.5} with tail 0.5, while {0.5,
    // 1, 0.5} becomes {0.25, 0.75, 1} with tail 1.
    const double divisor = std::max(1.0, total);
    for(double& value : values) {
        value /= divisor;
    }
    tail = End() < size ? total / divisor : 0.0;
}

CLinesTrackerProfile CLinesTrackerProfile::Blend(const CLinesTrackerProfile& a, double wa,
                                                 const CLinesTrackerProfile& b, double wb)
{
    BObjAssert(a.size == b.size);
    const int from = std::min(a.first, b.first);
    const int to = std::max(a.End(), b.End());
    std::vector<double> blended(static_cast<size_t>(to - from));
    for(int i = from; i < to; ++i) {
        blended[static_cast<size_t>(i - from)] = (wa * a[i] + wb * b[i]) / (wa + wb);
    }
    return CLinesTrackerProfile(a.size, from, std::move(blended), (wa * a.tail + wb * b.tail) / (wa + wb));
}

CLineModel MakeLineModel(const CLinesTrackerProfile& profile, const IRegion& extent, const BObj::CArray<int>& list,
                         const CLinesTrackerTextFragments& fragments)
{
    BObjAssert(!list.IsEmpty());
    CLineModel model;
    model.Profile = profile;
    // The profile passed in has to be a plain sum with a zero tail, as MakeCumulative asserts; one
    // that is already cumulative would be summed twice.
    model.Profile.MakeCumulative();
    model.Extent = extent.Clone();
    model.Fragments = list;
    double heights = 0;
    CFPoint weightedSum;
    CFPoint plainSum;
    for(const int position : list) {
        const CLinesTrackerTextFragment& fragment = fragments[position];
        heights += fragment.Height;
        const double weight = fragment.Length * fragment.Height;
        const CFPoint centre = QuadrangleCentre(fragment.Quadrangle);
        weightedSum.Offset(weight * centre.x, weight * centre.y);
        plainSum.Offset(centre.x, centre.y);
        model.Weight += weight;
    }
    BObjAssert(model.Weight >= 0 && std::isfinite(model.Weight));
    const double count = list.Size();
    model.MeanHeight = heights / count;
    // Fragments without area have no weighted centroid: their plain mean stands in.
    model.Centroid = model.Weight > 0 ? CFPoint(weightedSum.x / model.Weight, weightedSum.y / model.Weight)
                                      : CFPoint(plainSum.x / count, plainSum.y / count);
    return model;
}

BObj::CArray<CLineModel> BuildLineModels(const CLinesTrackerFragmentGroup& group,
                                         const Zentrope::Geometry::CFloatVector& direction,
                                         const CLinesTrackerProfiles& profiles,
                                         const BObj::CArray<BObj::CArray<int>>& lists)
{
    const CLinesTrackerTextFragments& fragments = group.Fragments;
    BObjAssert(!fragments.IsEmpty() && profiles.Size() == fragments.Size());
    const int width = profiles[0].Size();
    BObj::CArray<CLineModel> models;
    // One line serves all lists, so that their extents lie on a common axis and GetOverlap can
    // compare them.
    const Zentrope::Geometry::CFloatLine line(-direction.y, direction.x, 0.0);
    for(const BObj::CArray<int>& list : lists) {
        CLinesTrackerProfile profile(width);
        const BObj::CPtr<IRegion> extent = CreateEmptyRegion();
        for(const int position : list) {
            profile += profiles[position];
            const auto [least, greatest] =
                line.GetProjectionRange(Zentrope::Geometry::CFPolygon(fragments[position].Quadrangle));
            // The right border is exclusive, hence the + 1: a range from 12.4 to 30.6 covers [12,
            // 32), and one of no length still covers a pixel. Gaps between fragments stay open, so
            // another line's fragments lying in them do not count as overlap.
            extent->UniteWithRect(BObj::CRect(Zentrope::Round(least), 0, Zentrope::Round(greatest) + 1, 1));
        }
        models.Add(MakeLineModel(profile, *extent, list, fragments));
    }
    return models;
}

double GetLineDistance(const CLineModel& a, const CLineModel& b, const CLineMergeSettings& settings, int firstBin,
                       int endBin)
{
    const CLinesTrackerProfile& p = a.Profile;
    const CLinesTrackerProfile& q = b.Profile;
    // Outside both stored spans the two profiles are constant up to the next
    // span border: one bin stands for the run, the running maximum is the same.
    const int borders[4] = {p.First(), p.End(), q.First(), q.End()};
    double distance = 0;
    int i = firstBin;
    while(i < endBin) {
        distance = std::max(distance, std::fabs(p[i] - q[i]));
        // Leaving before the penalty is applied cannot hide a mergeable pair, because the penalty
        // factors are at least 1 and only enlarge the distance.
        if(distance > settings.Threshold) {
            return distance;
        }
        // For spans [10, 14) and [40, 45) and bins 10 to 45, the loop visits 10 to 13, then 14 for
        // the whole run up to 39, then 40 to 44.
        const bool stored = (i >= p.First() && i < p.End()) || (i >= q.First() && i < q.End());
        int next = i + 1;
        if(!stored) {
            next = endBin;
            for(const int border : borders) {
                if(border > i) {
                    next = std::min(next, border);
                }
            }
        }
        i = next;
    }
    if(settings.UsePositionPenalty) {
        const double widths = a.Extent->GetBoundingRect().Width() + b.Extent->GetBoundingRect().Width();
        const double apart = std::hypot(a.Centroid.x - b.Centroid.x, a.Centroid.y - b.Centroid.y);
        // Extents 100 wide each with centroids 240 apart give 240 / 120 = 2. With heights 20 and
        // 30 the penalty is 1.2 x 4, so a profile distance of 0.1 becomes 0.48. Zero widths or
        // heights leave their factor at 1 instead of dividing by zero.
        const double ratio = widths > 0 ? std::max(1.0, apart / (0.6 * widths)) : 1.0;
        const double heights = a.MeanHeight + b.MeanHeight;
        const double heightPenalty = heights > 0 ? std::fabs(a.MeanHeight - b.MeanHeight) / heights : 0.0;
        distance *= (heightPenalty + 1.0) * ratio * ratio;
    }
    return distance;
}

BObj::CArray<BObj::CArray<int>> ClusterLineModels(const CLineMergeSettings& settings, BObj::CArray<CLineModel>& models)
{
    BObj::CArray<BObj::CArray<int>> groups;
    for(int i = 0; i < models.Size(); ++i) {
        groups.Add(BObj::CArray<int>{i});
    }
    if(models.Size() < 2) {
        return groups;
    }
    // The bin range is computed once and holds for all later merges: up to rounding, a blend is 0
    // where both profiles are 0 and 1 where both are complete.
    CDistanceTable table(models, settings, GetBinRange(models));
    int r = 0;
    int c = 0;
    // A pair passed over for its overlap never counts as close, whatever the threshold.
    while(table.FindClosest(r, c) && table.Get(r, c) <= settings.Threshold && table.Get(r, c) < ExcludedDistance) {
        // Overlap is tested only for the pair about to merge, which spares the region operations
        // for pairs that never come that close.
        if(GetOverlap(models[r], models[c]) > LargestOverlap) {
            table.Set(r, c, ExcludedDistance);
            continue;
        }
        MergeModels(models[r], models[c]);
        // The group of c is copied before it is deleted. Merging positions 1 and 3 of five leaves
        // {0}, {1, 3}, {2}, {4}, so position 3 now stands for input 4 in models, groups and table
        // alike.
        groups[r].Add(groups[c]);
        models.DeleteAt(c);
        groups.DeleteAt(c);
        table.Merged(r, c);
    }
    return groups;
}

} // namespace Image
