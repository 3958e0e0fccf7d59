/*
 * Checks the TARF detector parameters through their setters and through their archived bytes. Both
 * tests read the six values back together, so a step that disturbs a value it should leave alone
 * is caught too. The bytes are spelled out by hand, which pins the layout of version 3 and the way
 * versions 1 and 2 are read.
 */
#include "features/TARFDetectorParams.h"
#include "ArchiveBytes.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>

namespace {

using BObj::CPtr;
using FeaturesTests::LoadError;
using FeaturesTests::StoredBytes;
using Image::ITARFDetectorParams;
using TestSupport::IntBytes;
using TestSupport::InternalErrorSource;
using TestSupport::Joined;
using TestSupport::TBytes;

CPtr<ITARFDetectorParams> create()
{
    return BObj::CreateObject<ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
}

struct CValues {
    int MaxPoints, Kind, Central, Neighbours;
    bool Smooth, Pad;
};

CValues valuesOf(const ITARFDetectorParams& p)
{
    return {p.GetMaxPointsCount(), p.GetDetectorKind(), p.GetCentralPointsCount(), p.GetMaxNeighboursCount(),
        p.GetSmoothNeighbourPlane(), p.GetPadImageBorders()};
}

void expectValues(const ITARFDetectorParams& p, const CValues& v)
{
    const CValues got = valuesOf(p);
    EXPECT_EQ(got.MaxPoints, v.MaxPoints);
    EXPECT_EQ(got.Kind, v.Kind);
    EXPECT_EQ(got.Central, v.Central);
    EXPECT_EQ(got.Neighbours, v.Neighbours);
    EXPECT_EQ(got.Smooth, v.Smooth);
    EXPECT_EQ(got.Pad, v.Pad);
}

TEST(TARFDetectorParams, DefaultsAndSetterChecks)
{
    const CPtr<ITARFDetectorParams> p = create();
    expectValues(*p, {2500, 0, 1000, 7, true, true});
    // The smallest neighbour count accepted is 2, since a triple needs two neighbours: 1 is
    // refused here and 2 goes through below.
    EXPECT_NE(InternalErrorSource([&] { p->SetMaxNeighboursCount(1); }), "");
    EXPECT_NE(InternalErrorSource([&] { p->SetMaxPointsCount(0); }), "");
    EXPECT_NE(InternalErrorSource([&] { p->SetCentralPointsCount(0); }), "");
    expectValues(*p, {2500, 0, 1000, 7, true, true});
    p->SetMaxNeighboursCount(2);
    p->SetDetectorKind(9); // unchecked here
    EXPECT_EQ(p->GetMaxNeighboursCount(), 2);
    EXPECT_EQ(p->GetDetectorKind(), 9);
}

TEST(TARFDetectorParams, StoredFormAndOlderVersions)
{
    const CPtr<ITARFDetectorParams> p = create();
    p->SetMaxPointsCount(300);
    p->SetDetectorKind(5);
    p->SetCentralPointsCount(40);
    p->SetMaxNeighboursCount(4);
    p->SetSmoothNeighbourPlane(false);
    const TBytes bytes = StoredBytes([&](BObj::CArchive& a) { p->Serialize(a); });
    // Version byte 3, the point limit, one byte of kind, the central and neighbour counts, then
    // one byte for each flag. Padding was never set, so its default goes out as 1.
    EXPECT_EQ(bytes, Joined({{3}, IntBytes({300}), {5}, IntBytes({40, 4}), {0}, {1}}));

    const CPtr<ITARFDetectorParams> loaded = create();
    const auto load = [&](BObj::CArchive& a) { loaded->Serialize(a); };
    EXPECT_EQ(LoadError(bytes, load), "");
    expectValues(*loaded, {300, 5, 40, 4, false, true});

    // The same object is loaded again and again, so a field absent from an old version has to be
    // set, not left: padding was true after the previous load.
    EXPECT_EQ(LoadError(Joined({{2}, IntBytes({10}), {6}, IntBytes({20, 3}), {1}}), load), "");
    {
        SCOPED_TRACE("version 2: no padding field");
        expectValues(*loaded, {10, 6, 20, 3, true, false});
    }
    // The kind was 6 before this load and must fall back to 0.
    EXPECT_EQ(LoadError(Joined({{1}, IntBytes({11, 21, 5}), {0}}), load), "");
    {
        SCOPED_TRACE("version 1: kind 0");
        expectValues(*loaded, {11, 0, 21, 5, false, false});
    }
    // Zero points, zero central points and one neighbour are values the setters refuse.
    EXPECT_EQ(LoadError(Joined({{3}, IntBytes({0}), {6}, IntBytes({0, 1}), {1}, {1}}), load), "");
    {
        SCOPED_TRACE("loaded values are taken as they stand");
        expectValues(*loaded, {0, 6, 0, 1, true, true});
    }

    const TBytes bad[] = {
        Joined({{4}, IntBytes({10}), {6}, IntBytes({20, 3}), {1}, {1}}), // newer version
        Joined({{3}, IntBytes({10}), {6}, IntBytes({20, 3}), {2}, {1}}), // damaged bool
        Joined({{3}, IntBytes({10}), {6}, IntBytes({20, 3}), {1}, {7}}),
        Joined({{3}, IntBytes({10}), {6}, IntBytes({20, 3}), {1}}), // truncated
    };
    for(const TBytes& b : bad) {
        EXPECT_NE(LoadError(b, load), "");
        // A failed load must change nothing, even when only the last byte is absent.
        expectValues(*loaded, {0, 6, 0, 1, true, true});
    }
}

} // namespace
