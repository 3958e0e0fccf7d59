/*
 * Picks a few neighbours for each central point, turns pairs of them into triples and joins the
 * triples to descriptors computed elsewhere. BuildTARFTriples buckets the neighbours in a grid,
 * selects a list per central point, derives one response threshold from all lists together, trims
 * the lists by it and then forms the triples. CollectTARFPoints gives the distinct points to
 * describe, and AssembleTARFFeatures finds them again by keys rounded to a thousandth, so
 * describing must keep position and size to that precision. Nothing is kept between the three
 * calls but the triples themselves.
 */
#include "features/TARFTriples.h"
#include "brioobj/Errors.h"
#include "frame/SourceAssert.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace Image {

namespace {

// The internal errors of the TARF triples and feature records name this source, under which their
// callers know them.
constexpr const char* TARFTriplesSource = "TARFFeaturesExtractor";

constexpr int CellSide = 20;

// Positions, angle and size to a thousandth (halves away from zero).
struct CPointKey {
    // Whole thousandths, so that points compare exactly: x = 12.3456 gives 12346 and an angle of
    // -1 gives -1000.
    long X = 0;
    long Y = 0;
    long Angle = 0;
    long Size = 0;
    bool operator==(const CPointKey&) const = default;
};

CPointKey keyOf(const CFeaturePoint& p)
{
    return {std::lround(1000 * p.Position.x), std::lround(1000 * p.Position.y), std::lround(1000 * p.Angle),
        std::lround(1000 * p.Size)};
}

// The short key leaves the angle out.
CPointKey shortKeyOf(const CFeaturePoint& p)
{
    CPointKey key = keyOf(p);
    key.Angle = 0;
    return key;
}

struct CPointKeyHash {
    std::size_t operator()(const CPointKey& k) const
    {
        // Unsigned arithmetic wraps, also for negative coordinates, where an overflow in long
        // would be undefined.
        const auto v = [](long x) { return static_cast<std::uint64_t>(x); };
        return static_cast<std::size_t>(((v(k.X) * 33 + v(k.Y)) * 33 + v(k.Size)) * 33 + v(k.Angle));
    }
};

double distance(const CFeaturePoint& a, const CFeaturePoint& b)
{
    return std::hypot(a.Position.x - b.Position.x, a.Position.y - b.Position.y);
}

int rounded(double v)
{
    return static_cast<int>(std::lround(v));
}

// A neighbour that passed the tests of one central point. Point refers into the caller's neighbour
// array, and Radius is the neighbour's own support radius.
struct CCandidate {
    const CFeaturePoint* Point = nullptr;
    double Radius = 0;
    double Weight = 0;
    // The place in the order of the visit, which breaks ties of weight.
    std::size_t Order = 0;
};

// Whether `a` comes after `b` in the order of selection: greater weight
// first, the earlier visited first among equal weights.
bool selectedAfter(const CCandidate& a, const CCandidate& b)
{
    // As the heap's comparison this puts the heaviest, earliest candidate on top. It is no valid
    // ordering when a weight is NaN, so selectNeighbours avoids it then.
    if(a.Weight != b.Weight) {
        return a.Weight < b.Weight;
    }
    return a.Order > b.Order;
}

// Buckets the neighbours by rounded position. The cells hold pointers into the array given to the
// constructor, which must outlive the grid unchanged.
class CNeighbourGrid {
public:
    // Rounding up covers a partial last cell: a width of 45 gives (45 + 19) / 20 = 3 columns.
    // Members are initialised in declaration order, so columns and rows must stay declared before
    // cells.
    CNeighbourGrid(const BObj::CArray<CFeaturePoint>& neighbours, int width, int height)
        : width(width), height(height), columns((width + CellSide - 1) / CellSide),
          rows((height + CellSide - 1) / CellSide), cells(static_cast<std::size_t>(columns) * rows)
    {
        for(const CFeaturePoint& q : neighbours) {
            const int x = rounded(q.Position.x);
            const int y = rounded(q.Position.y);
            // The rounded position decides: with a width of 45, x = 44.6 becomes 45 and is left
            // out, while x = -0.4 becomes 0 and is kept.
            if(x >= 0 && x < width && y >= 0 && y < height) {
                cells[static_cast<std::size_t>(x / CellSide + (y / CellSide) * columns)].push_back(&q);
            }
        }
    }

    // The neighbours of the cells within `reach` of (x, y), column by column.
    template<class TVisit>
    void Visit(int x, int y, int reach, TVisit visit) const
    {
        // Whole cells are visited, so points beyond reach come along and the visitor must test the
        // distance. With a width of 45, x = 50 and reach 30 give columns 1 to 2. The order of the
        // visit settles ties of weight, so changing it can change the selection.
        const int firstColumn = std::max(0, x - reach) / CellSide;
        const int lastColumn = std::min(x + reach, width - 1) / CellSide;
        const int firstRow = std::max(0, y - reach) / CellSide;
        const int lastRow = std::min(y + reach, height - 1) / CellSide;
        for(int c = firstColumn; c <= lastColumn && c < columns; ++c) {
            for(int r = firstRow; r <= lastRow && r < rows; ++r) {
                for(const CFeaturePoint* q : cells[static_cast<std::size_t>(c + r * columns)]) {
                    visit(*q);
                }
            }
        }
    }

private:
    const int width;
    const int height;
    const int columns;
    const int rows;
    std::vector<std::vector<const CFeaturePoint*>> cells;
};

// The neighbours chosen for one central point, strongest response first.
std::vector<CFeaturePoint> selectNeighbours(const CFeaturePoint& p, const CNeighbourGrid& grid,
    const CTARFTripleSettings& settings)
{
    const CTARFNeighbourGeometry& g = settings.Geometry;
    // With a factor of 1, size 20 and the geometry of kind 0, r1 is 10, reach is 15 and largestR2
    // is 6. A point of size 0 has reach 0, which no distance is below, so r1 = 0 does not become a
    // divisor.
    const double r1 = settings.CentralSupportFactor * 0.5 * p.Size;
    const int reach = static_cast<int>(std::ceil(r1 * g.SearchFactor));
    // Beyond this squared distance the distance surely is not below the
    // reach: the margin is far above the rounding of either form.
    const double surelyOutside = static_cast<double>(reach) * reach * (1 + 1e-9);
    const double largestR2 = g.NeighbourSizeFactor * r1;
    std::vector<CCandidate> candidates;
    grid.Visit(rounded(p.Position.x), rounded(p.Position.y), reach, [&](const CFeaturePoint& q) {
        const double r2 = settings.NeighbourSupportFactor * 0.5 * q.Size;
        const double dx = p.Position.x - q.Position.x;
        const double dy = p.Position.y - q.Position.y;
        // Spares the call of hypot for neighbours clearly out of range. A NaN size passes here, as
        // comparisons with NaN are false, but fails the positive tests below.
        if(r2 > largestR2 || dx * dx + dy * dy > surelyOutside) {
            return;
        }
        const double d = distance(p, q);
        if(d < reach && d >= g.MinDistanceFactor * r2 && r2 <= largestR2) {
            const double width = g.WeightWidth * r1;
            const double sizeTerm = (r2 - g.SizeCentre * r1) / width;
            const double distanceTerm = (d - g.WeightCentre * r1) / width;
            // The weight is the full response at the preferred size and distance. With r1 = 10 and
            // kind 0 those are r2 = 3 and d = 5, with a width of 2, so r2 = 3 at d = 7 keeps
            // exp(-0.5), about 0.61 of the response.
            const double weight =
                q.Response * std::exp(-0.5 * sizeTerm * sizeTerm) * std::exp(-0.5 * distanceTerm * distanceTerm);
            candidates.push_back({&q, r2, weight, candidates.size()});
        }
    });
    // The candidates in the order of selection, taken one by one from a
    // heap until enough are selected (weights that cannot be ordered, NaN,
    // keep the order a stable sort of the whole list gives them).
    const bool ordered = std::none_of(candidates.begin(), candidates.end(),
        [](const CCandidate& c) { return std::isnan(c.Weight); });
    if(ordered) {
        std::make_heap(candidates.begin(), candidates.end(), selectedAfter);
    } else {
        std::stable_sort(candidates.begin(), candidates.end(),
            [](const CCandidate& a, const CCandidate& b) { return a.Weight > b.Weight; });
    }
    std::vector<CCandidate> selected;
    for(std::size_t taken = 0; taken < candidates.size(); ++taken) {
        if(static_cast<int>(selected.size()) >= settings.MaxNeighboursCount) {
            break;
        }
        const CCandidate* next = &candidates[taken];
        if(ordered) {
            // The heap is the first size - taken elements, and popping moves its top to the last
            // of them. With 5 candidates and taken = 1, the heap is elements 0 to 3 and the popped
            // one lands in element 3.
            std::pop_heap(candidates.begin(), candidates.end() - static_cast<std::ptrdiff_t>(taken), selectedAfter);
            next = &candidates[candidates.size() - 1 - taken];
        }
        const CCandidate& c = *next;
        // Closer than half the smaller radius is too close: radii 4 and 6 need a distance of at
        // least 2. A refused candidate does not count towards MaxNeighboursCount.
        const bool crowded = std::any_of(selected.begin(), selected.end(), [&](const CCandidate& s) {
            return distance(*c.Point, *s.Point) < 0.5 * std::min(c.Radius, s.Radius);
        });
        if(!crowded) {
            selected.push_back(c);
        }
    }
    std::vector<CFeaturePoint> result;
    result.reserve(selected.size());
    for(const CCandidate& s : selected) {
        result.push_back(*s.Point);
    }
    // Selection went by weight, but the later steps need the order of response: BuildTARFTriples
    // trims the weakest from the back, and appendTriples lets stronger neighbours form their pairs
    // first.
    std::stable_sort(result.begin(), result.end(),
        [](const CFeaturePoint& a, const CFeaturePoint& b) { return a.Response > b.Response; });
    return result;
}

// The response at or below which neighbours go so that the image has at
// most `maxPairs` neighbour pairs: the weakest neighbours of the whole image
// are taken away one by one until the pairs fit (0 when nothing goes).
double pairsThreshold(const std::vector<std::vector<CFeaturePoint>>& lists, int maxPairs)
{
    std::vector<std::int64_t> counts;
    std::vector<std::pair<double, std::size_t>> byResponse;
    std::int64_t pairs = 0;
    for(std::size_t i = 0; i < lists.size(); ++i) {
        const auto k = static_cast<std::int64_t>(lists[i].size());
        counts.push_back(k);
        pairs += k * (k - 1) / 2;
        for(const CFeaturePoint& q : lists[i]) {
            byResponse.emplace_back(q.Response, i);
        }
    }
    std::stable_sort(byResponse.begin(), byResponse.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    double threshold = 0;
    // Losing one of k neighbours removes k - 1 pairs. Lists of 4 and 3 have 6 + 3 = 9 pairs; for a
    // cap of 5, losing one from the first leaves 6 and one from the second leaves 4, so the second
    // response becomes the threshold.
    for(std::size_t next = 0; pairs > maxPairs && next < byResponse.size(); ++next) {
        threshold = byResponse[next].first;
        std::int64_t& k = counts[byResponse[next].second];
        AssertInSource(k > 0, TARFTriplesSource);
        pairs -= k - 1;
        --k;
    }
    return threshold;
}

// Forms a triple for each pair whose centroid is new for this central point; of pairs with nearly
// the same centroid, the first met stays.
void appendTriples(const CFeaturePoint& p, const std::vector<CFeaturePoint>& neighbours,
    std::vector<CTARFTriple>& triples)
{
    std::vector<CFloatPoint> centroids;
    std::vector<double> distances;
    distances.reserve(neighbours.size());
    for(const CFeaturePoint& q : neighbours) {
        distances.push_back(distance(p, q));
    }
    for(std::size_t a = 0; a < neighbours.size(); ++a) {
        for(std::size_t b = a + 1; b < neighbours.size(); ++b) {
            // Copies, because the swaps below must not disturb the list, to which distances runs
            // parallel.
            CFeaturePoint qa = neighbours[a];
            CFeaturePoint qb = neighbours[b];
            const CFloatPoint centroid{(p.Position.x + qa.Position.x + qb.Position.x) / 3,
                (p.Position.y + qa.Position.y + qb.Position.y) / 3};
            const bool repeated = std::any_of(centroids.begin(), centroids.end(), [&](const CFloatPoint& c) {
                const double dx = c.x - centroid.x;
                const double dy = c.y - centroid.y;
                // Pairs that share a neighbour have centroids a third of the gap between their
                // other neighbours apart, so they repeat when that gap is below 6.
                return dx * dx + dy * dy < 4;
            });
            if(repeated) {
                continue;
            }
            centroids.push_back(centroid);
            const double da = distances[a];
            const double db = distances[b];
            // Makes the order independent of the responses. At similar distances the turn around p
            // decides: for p = (0, 0), the neighbours (10, 0) and (0, 12) give 120, and -120 the
            // other way round, which is swapped. Otherwise the nearer one comes first. A cross
            // product of 0 keeps the order by response.
            if(std::abs(da - db) < 10) {
                const double cross = (qa.Position.x - p.Position.x) * (qb.Position.y - p.Position.y) -
                                     (qb.Position.x - p.Position.x) * (qa.Position.y - p.Position.y);
                if(cross < 0) {
                    std::swap(qa, qb);
                }
            } else if(da > db) {
                std::swap(qa, qb);
            }
            triples.push_back({p, qa, qb});
        }
    }
}

void checkDescribed(const CDescribedPoints& described)
{
    AssertInSource(described.Points.Size() == described.Descriptors.Size(), TARFTriplesSource);
}

CFeaturePointWithDescriptor describedAt(const CDescribedPoints& described, int index)
{
    return {described.Points[index], described.Descriptors[index]};
}

} // namespace

CTARFNeighbourGeometry TARFNeighbourGeometry(int detectorKind)
{
    // The values are positional and follow the field order of CTARFNeighbourGeometry, so
    // reordering its fields would silently change their meaning.
    switch(detectorKind) {
    case 0:
    case 5:
        return {1.5, 0.5, 0.6, 0.5, 0.2, 0.3};
    case 1:
    case 2:
        return {1.8, 0.3, 1.0, 0.35, 0.7, 0.3};
    case 3:
    case 4:
    case 6:
        return {1.5, 0.5, 0.6, 0.4, 0.2, 0.3};
    default:
        BObj::GenerateInternalError(TARFTriplesSource, __LINE__);
    }
}

void BuildTARFTriples(const BObj::CArray<CFeaturePoint>& central, const BObj::CArray<CFeaturePoint>& neighbours,
    int width, int height, const CTARFTripleSettings& settings, std::vector<CTARFTriple>& triples)
{
    triples.clear();
    if(central.IsEmpty() || neighbours.IsEmpty() || width <= 0 || height <= 0) {
        return;
    }
    const CNeighbourGrid grid(neighbours, width, height);
    std::vector<std::vector<CFeaturePoint>> lists;
    lists.reserve(static_cast<std::size_t>(central.Size()));
    for(const CFeaturePoint& p : central) {
        lists.push_back(selectNeighbours(p, grid, settings));
    }
    const double threshold = pairsThreshold(lists, settings.MaxPairsCount);
    for(std::vector<CFeaturePoint>& list : lists) {
        // The lists fall in response, so trimming the back is enough. Ties with the threshold go
        // too, which can leave fewer pairs than the cap, and at a threshold of 0 responses of 0 or
        // below go as well.
        while(!list.empty() && list.back().Response <= threshold) {
            list.pop_back();
        }
    }
    for(int i = 0; i < central.Size(); ++i) {
        appendTriples(central[i], lists[static_cast<std::size_t>(i)], triples);
    }
}

void CollectTARFPoints(const std::vector<CTARFTriple>& triples, BObj::CArray<CFeaturePoint>& central,
    BObj::CArray<CFeaturePoint>& neighbours)
{
    central.DeleteAll();
    neighbours.DeleteAll();
    std::unordered_map<CPointKey, int, CPointKeyHash> centralSeen;
    std::unordered_map<CPointKey, int, CPointKeyHash> neighbourSeen;
    const auto add = [](const CFeaturePoint& p, auto& seen, BObj::CArray<CFeaturePoint>& list) {
        // The result of emplace tells whether the key is new. Each role has its own map, so a
        // point used in both goes to both lists.
        if(seen.emplace(keyOf(p), list.Size()).second) {
            list.Add(p);
        }
    };
    for(const CTARFTriple& t : triples) {
        add(t.Central, centralSeen, central);
        add(t.First, neighbourSeen, neighbours);
        add(t.Second, neighbourSeen, neighbours);
    }
}

void AssembleTARFFeatures(const std::vector<CTARFTriple>& triples, const CDescribedPoints& central,
    const CDescribedPoints& neighbours, double centralSupportFactor, BObj::CArray<CTARFFeature>& features)
{
    checkDescribed(central);
    checkDescribed(neighbours);
    std::unordered_map<CPointKey, int, CPointKeyHash> neighbourAt;
    for(int i = 0; i < neighbours.Points.Size(); ++i) {
        // The asserted expression itself fills the map, so the check cannot be dropped without
        // keeping the emplace.
        AssertInSource(neighbourAt.emplace(shortKeyOf(neighbours.Points[i]), i).second, TARFTriplesSource);
    }
    std::unordered_map<CPointKey, int, CPointKeyHash> centralAt;
    std::unordered_map<CPointKey, std::vector<int>, CPointKeyHash> centralAtPosition;
    for(int i = 0; i < central.Points.Size(); ++i) {
        // For equal full keys the later index wins here, while the list by position keeps them all
        // in rising order.
        centralAt[keyOf(central.Points[i])] = i;
        centralAtPosition[shortKeyOf(central.Points[i])].push_back(i);
    }
    features.DeleteAll();
    for(const CTARFTriple& t : triples) {
        const auto first = neighbourAt.find(shortKeyOf(t.First));
        const auto second = neighbourAt.find(shortKeyOf(t.Second));
        if(first == neighbourAt.end() || second == neighbourAt.end()) {
            continue;
        }
        std::vector<int> centres;
        // A negative angle stands for no orientation: if such a point was described under three
        // angles, its triple gives three features. An oriented one gives at most one.
        if(t.Central.Angle >= 0) {
            const auto found = centralAt.find(keyOf(t.Central));
            if(found != centralAt.end()) {
                centres.push_back(found->second);
            }
        } else if(const auto found = centralAtPosition.find(shortKeyOf(t.Central)); found != centralAtPosition.end()) {
            centres = found->second;
        }
        // Uses the size in the triple, as selectNeighbours did: size 20 and a factor of 1.5 give
        // 15.
        const double radius = t.Central.Size * 0.5 * centralSupportFactor;
        for(const int c : centres) {
            features.Add(CTARFFeature{describedAt(central, c), c, radius, describedAt(neighbours, first->second),
                first->second, describedAt(neighbours, second->second), second->second});
        }
    }
}

} // namespace Image
