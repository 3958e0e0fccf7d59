#include "classifiers/ThumbnailImageClassifierTrainer.h"
#include "classifiers/ThumbnailImageClassifier.h"
#include "classifiers/ThumbnailParams.h"
#include "ThumbnailTestPages.h"
#include "features/ImageToGray.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <functional>

using namespace Image;
using namespace ThumbnailTests;
using TestSupport::InternalErrorSource;

namespace {

std::vector<BYTE> pixelsOf(IImage* image)
{
    std::vector<BYTE> pixels;
    ReadGrayPixels(image, pixels);
    return pixels;
}

BObj::CPtr<IThumbnailImageClassifierTrainer> trainerWith(int limit)
{
    const auto params =
        BObj::CreateObject<IThumbnailImageClassifierTrainingParams>(u"Image.ThumbnailImageClassifierTrainingParams");
    params->SetMaxThumbnailsPerClass(limit);
    const auto trainer = BObj::CreateObject<IThumbnailImageClassifierTrainer>(u"Image.ThumbnailImageClassifierTrainer");
    trainer->SetParams(params.Ptr());
    return trainer;
}

const CThumbnailImageClassifierPattern& asPattern(const BObj::CPtr<IThumbnailImageClassifierPattern>& pattern)
{
    return dynamic_cast<const CThumbnailImageClassifierPattern&>(*pattern);
}

TEST(ThumbnailImageClassifierTrainer, ClassesAreCutIntoChunksOfAboutFifty)
{
    struct CCase {
        int Samples;
        std::vector<int> Bounds;
    };
    for(const CCase& c : {CCase{1, {0, 1}}, CCase{24, {0, 24}}, CCase{74, {0, 74}}, CCase{75, {0, 37, 75}},
                          CCase{125, {0, 41, 83, 125}}}) {
        EXPECT_EQ(ThumbnailChunkBounds(c.Samples), c.Bounds) << c.Samples;
    }
}

// Vertices 0..4 = a..e: all edges among a, b, c, d and one more c-e.
CUndirectedGraph kiteGraph()
{
    CUndirectedGraph graph(5);
    for(int i = 0; i < 4; ++i) {
        for(int j = i + 1; j < 4; ++j) {
            graph.AddEdge(i, j);
        }
    }
    graph.AddEdge(2, 4);
    return graph;
}

std::vector<int> elementsOf(const BObj::CDynamicBitSet& set)
{
    std::vector<int> elements;
    for(int v = set.FindFirstElement(); v != -1; v = set.FindNextElement(v)) {
        elements.push_back(v);
    }
    return elements;
}

TEST(ThumbnailImageClassifierTrainer, GroupsJoinSmallPartsToTheirOnlyNeighbour)
{
    std::vector<CThumbnailGroup> groups;
    GroupThumbnailComponent(kiteGraph(), BObj::CArray<int>{0, 1, 2, 3, 4}, groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(elementsOf(groups[0].Vertices), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(groups[0].Representative, 0);

    // A star: centre 2 and leaves 0, 1, 3, 4, 5; every single leaf joins the
    // first part.
    CUndirectedGraph star(6);
    for(const int leaf : {0, 1, 3, 4, 5}) {
        star.AddEdge(2, leaf);
    }
    groups.clear();
    GroupThumbnailComponent(star, BObj::CArray<int>{0, 1, 2, 3, 4, 5}, groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Vertices.ElementsCount(), 6);

    // Two triangles joined by a path of two edges through vertex 3: the
    // middle vertex touches both parts and joins the lower-numbered one.
    CUndirectedGraph twoTriangles(7);
    for(const auto& [a, b] :
        std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {4, 5}, {4, 6}, {5, 6}, {2, 3}, {3, 4}}) {
        twoTriangles.AddEdge(a, b);
    }
    groups.clear();
    GroupThumbnailComponent(twoTriangles, BObj::CArray<int>{0, 1, 2, 3, 4, 5, 6}, groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(elementsOf(groups[0].Vertices), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(groups[0].Representative, 0);
    EXPECT_EQ(elementsOf(groups[1].Vertices), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(groups[1].Representative, 4);
}

TEST(ThumbnailImageClassifierTrainer, MembersArePlacedAlongTheirPathToTheRepresentative)
{
    const CUndirectedGraph graph = kiteGraph();
    CThumbnailPairShifts shifts;
    const auto link = [&](int i, int j, BObj::CPoint shift) {
        shifts[{i, j}] = shift;
        shifts[{j, i}] = -shift;
    };
    link(0, 1, {1, 0});
    link(0, 2, {2, 1});
    link(0, 3, {0, -3});
    link(1, 2, {1, 1});
    link(1, 3, {-1, -3});
    link(2, 3, {-2, -4});
    link(2, 4, {5, -2});
    for(int v = 0; v < 5; ++v) {
        shifts[{v, v}] = BObj::CPoint(0, 0);
    }
    BObj::CArray<BObj::CPtr<CThumbnailImage>> chunk;
    const BObj::CPtr<IImage> gray = TestSupport::MakeGrayImage(12, 12, [](int, int) { return 0; });
    for(int v = 0; v < 5; ++v) {
        chunk.Add(new CThumbnailImage(gray.Ptr(), CThumbnailImageProcessor({}).BuildMask(gray.Ptr()).Ptr()));
    }
    CThumbnailGroup group;
    group.Vertices.Include(0, 5);
    group.Representative = 0;
    const BObj::CArray<CClusterMember> cluster = PlaceThumbnailGroupMembers(chunk, graph, shifts, group);
    ASSERT_EQ(cluster.Size(), 5);
    const BObj::CPoint expected[] = {{0, 0}, {1, 0}, {2, 1}, {0, -3}, {7, -1}};
    for(int v = 0; v < 5; ++v) {
        EXPECT_EQ(cluster[v].Thumbnail, chunk[v]);
        EXPECT_EQ(cluster[v].Offset, expected[v]) << v;
    }
}

TEST(ThumbnailImageClassifierTrainer, AveragePlacesMembersByTheirOffsets)
{
    const CThumbnailImageProcessor processor({});
    const BObj::CPtr<IImage> wide = TestSupport::MakeGrayImage(
        10, 4, [](int x, int) { return 20 * x + 10; }, 8);
    const BObj::CPtr<IImage> narrow = TestSupport::MakeGrayImage(
        7, 3, [](int, int) { return 201; }, 8);
    BObj::CArray<CClusterMember> cluster;
    cluster.Add(CClusterMember{new CThumbnailImage(wide.Ptr(), processor.BuildMask(wide.Ptr()).Ptr()), {0, 0}});
    cluster.Add(CClusterMember{new CThumbnailImage(narrow.Ptr(), processor.BuildMask(narrow.Ptr()).Ptr()), {3, 0}});
    const BObj::CPtr<CThumbnailImage> average = processor.MergeThumbnails(cluster);
    const std::vector<BYTE> pixels = pixelsOf(average->GetImage().Ptr());
    ASSERT_EQ(pixels.size(), 40u);
    for(int x = 0; x < 10; ++x) {
        // Columns 0 to 2 are only the first member's, halved (halves up).
        const int covered = x >= 3 ? 201 : 0;
        EXPECT_EQ(pixels[static_cast<size_t>(x)], (20 * x + 10 + covered + 1) / 2) << x;
        // The narrow member has 3 rows: row 3 again only the first's.
        EXPECT_EQ(pixels[static_cast<size_t>(30 + x)], (20 * x + 10 + 1) / 2) << x;
    }
    EXPECT_TRUE(average->GetMask()->IsEqual(*processor.BuildMask(average->GetImage().Ptr())));
    cluster.DeleteLast();
    EXPECT_FALSE(InternalErrorSource([&] { processor.MergeThumbnails(cluster); }).empty());
}

TEST(ThumbnailImageClassifierTrainer, IdenticalSamplesBecomeOneThumbnailAndUnlikeOnesStayApart)
{
    const BObj::CPtr<IThumbnailImageClassifierTrainer> trainer = trainerWith(-1);
    for(int i = 0; i < 10; ++i) {
        trainer->AddImage(LayoutPage(L_TwoColumns, 0).Ptr(), 4);
    }
    for(const TLayout layout : {L_Letter, L_Table, L_Invoice}) {
        trainer->AddImage(LayoutPage(layout, 0).Ptr(), 9);
    }
    const BObj::CPtr<IThumbnailImageClassifierPattern> trained = trainer->Train(nullptr);
    const CThumbnailImageClassifierPattern& pattern = asPattern(trained);
    ASSERT_EQ(pattern.GetClasses().Size(), 2);
    const CThumbnailClassEntry& same = *pattern.GetClasses()[0];
    EXPECT_EQ(same.ClassId, 4);
    ASSERT_EQ(same.Thumbnails.Size(), 1);
    const BObj::CPtr<CThumbnailImage> single =
        CThumbnailImageProcessor({}).BuildThumbnail(LayoutPage(L_TwoColumns, 0).Ptr());
    EXPECT_EQ(pixelsOf(same.Thumbnails[0]->GetImage().Ptr()), pixelsOf(single->GetImage().Ptr()));
    EXPECT_EQ(pattern.GetClasses()[1]->ClassId, 9);
    EXPECT_EQ(pattern.GetClasses()[1]->Thumbnails.Size(), 3);
}

TEST(ThumbnailImageClassifierTrainer, LimitKeepsTheLargestClusters)
{
    for(const int limit : {1, -1}) {
        const BObj::CPtr<IThumbnailImageClassifierTrainer> trainer = trainerWith(limit);
        trainer->AddImage(LayoutPage(L_Table, 0).Ptr(), 2);
        for(int i = 0; i < 3; ++i) {
            trainer->AddImage(LayoutPage(L_Letter, 0).Ptr(), 2);
        }
        const BObj::CPtr<IThumbnailImageClassifierPattern> trained = trainer->Train(nullptr);
        const CThumbnailClassEntry& entry = *asPattern(trained).GetClasses()[0];
        ASSERT_EQ(entry.Thumbnails.Size(), limit == 1 ? 1 : 2) << limit;
        // The letters' average comes first.
        const BObj::CPtr<CThumbnailImage> letter =
            CThumbnailImageProcessor({}).BuildThumbnail(LayoutPage(L_Letter, 0).Ptr());
        EXPECT_EQ(pixelsOf(entry.Thumbnails[0]->GetImage().Ptr()), pixelsOf(letter->GetImage().Ptr())) << limit;
    }
}

TEST(ThumbnailImageClassifierTrainer, TrainingAgainUsesEverySampleSoFar)
{
    const BObj::CPtr<IThumbnailImageClassifierTrainer> trainer = trainerWith(-1);
    trainer->AddImage(LayoutPage(L_Letter, 0).Ptr(), 1);
    trainer->AddImage(LayoutPage(L_Letter, 0).Ptr(), 1);
    const BObj::CPtr<IThumbnailImageClassifierPattern> first = trainer->Train(nullptr);
    EXPECT_EQ(asPattern(first).GetClasses()[0]->Thumbnails.Size(), 1);
    trainer->AddImage(LayoutPage(L_Table, 0).Ptr(), 1);
    const BObj::CPtr<IThumbnailImageClassifierPattern> second = trainer->Train(nullptr);
    EXPECT_NE(second.Ptr(), first.Ptr());
    ASSERT_EQ(asPattern(second).GetClasses().Size(), 1);
    EXPECT_EQ(asPattern(second).GetClasses()[0]->Thumbnails.Size(), 2);
    // The first pattern is the caller's and stays as it was.
    EXPECT_EQ(asPattern(first).GetClasses()[0]->Thumbnails.Size(), 1);
}

TEST(ThumbnailImageClassifierTrainer, ReportsProgressByClassInTheOrderClassesCame)
{
    struct CCase {
        int FirstClassSamples;
        int SecondClassSamples;
        std::vector<int> Reports;
    };
    for(const CCase& c : {CCase{30, 10, {75, 100}}, CCase{10, 30, {25, 100}}}) {
        const BObj::CPtr<IThumbnailImageClassifierTrainer> trainer = trainerWith(-1);
        const BObj::CPtr<IImage> first = LayoutPage(L_Letter, 0);
        const BObj::CPtr<IImage> second = LayoutPage(L_Table, 0);
        // The classes interleave; the first added comes first.
        for(int i = 0; i < std::max(c.FirstClassSamples, c.SecondClassSamples); ++i) {
            if(i < c.FirstClassSamples) {
                trainer->AddImage(first.Ptr(), 70);
            }
            if(i < c.SecondClassSamples) {
                trainer->AddImage(second.Ptr(), 3);
            }
        }
        CRecordingCallback callback;
        const BObj::CPtr<IThumbnailImageClassifierPattern> trained = trainer->Train(&callback);
        EXPECT_EQ(callback.Reports, c.Reports);
        EXPECT_EQ(asPattern(trained).GetClasses()[0]->ClassId, 70);
    }
}

TEST(ThumbnailImageClassifierTrainer, TrainedPatternClassifiesHeldOutPagesAfterStoring)
{
    const BObj::CPtr<IThumbnailImageClassifierTrainer> trainer = trainerWith(-1);
    const std::vector<TLayout> layouts = {L_Letter, L_TwoColumns, L_Table, L_Invoice};
    for(int sample = 1; sample <= 6; ++sample) {
        for(const TLayout layout : layouts) {
            trainer->AddImage(LayoutPage(layout, sample).Ptr(), 100 + layout);
        }
    }
    const BObj::CPtr<IThumbnailImageClassifierPattern> trained = trainer->Train(nullptr);
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(trained.Ptr());
    }
    BObj::CMemoryFile input(file.GetBuffer(), static_cast<int>(file.GetLength()));
    BObj::CArchive archive(input, BObj::CArchive::Loading);
    const auto loaded = BObj::CheckedCast<IThumbnailImageClassifierPattern>(archive.ReadObject());
    const auto classifier = BObj::CreateObject<IThumbnailImageClassifier>(u"Image.ThumbnailImageClassifier");
    classifier->SetPattern(loaded.Ptr());
    const auto params =
        BObj::CreateObject<IThumbnailImageClassificationParams>(u"Image.ThumbnailImageClassificationParams");
    for(const TLayout layout : layouts) {
        for(const int sample : {11, 12}) {
            BObj::CArray<CThumbnailClassificationResult> results;
            classifier->Classify(LayoutPage(layout, sample).Ptr(), params.Ptr(), results, nullptr);
            ASSERT_FALSE(results.IsEmpty()) << layout << " " << sample;
            EXPECT_EQ(results[0].ClassId, 100 + layout) << layout << " " << sample;
        }
    }
}

TEST(ThumbnailImageClassifierTrainer, BrokenPreconditionsAreInternalErrors)
{
    const auto fresh = [] {
        return BObj::CreateObject<IThumbnailImageClassifierTrainer>(u"Image.ThumbnailImageClassifierTrainer");
    };
    const BObj::CPtr<IImage> page = LayoutPage(L_Letter, 0);
    const BObj::CPtr<IImage> gray = TestSupport::MakeGrayImage(
        60, 80, [](int x, int) { return x; }, 75);
    const auto params =
        BObj::CreateObject<IThumbnailImageClassifierTrainingParams>(u"Image.ThumbnailImageClassifierTrainingParams");
    struct CCase {
        const char* Fault;
        std::function<void()> Action;
    };
    const CCase cases[] = {
        {"null params", [&] { fresh()->SetParams(nullptr); }},
        {"second params", [&] { trainerWith(-1)->SetParams(params.Ptr()); }},
        {"image before params", [&] { fresh()->AddImage(page.Ptr(), 1); }},
        {"null image", [&] { trainerWith(-1)->AddImage(nullptr, 1); }},
        {"gray image", [&] { trainerWith(-1)->AddImage(gray.Ptr(), 1); }},
        {"class -1", [&] { trainerWith(-1)->AddImage(page.Ptr(), -1); }},
        {"train without params", [&] { fresh()->Train(nullptr); }},
        {"train without images", [&] { trainerWith(-1)->Train(nullptr); }},
    };
    for(const CCase& c : cases) {
        EXPECT_FALSE(InternalErrorSource(c.Action).empty()) << c.Fault;
    }
    // Parameters holding a refused record are not taken.
    const auto invalid =
        BObj::CreateObject<IThumbnailImageClassifierTrainingParams>(u"Image.ThumbnailImageClassifierTrainingParams");
    EXPECT_FALSE(InternalErrorSource([&] { invalid->SetThumbnailParams({0, 5, 90, 8}); }).empty());
    const BObj::CPtr<IThumbnailImageClassifierTrainer> trainer = fresh();
    EXPECT_FALSE(InternalErrorSource([&] { trainer->SetParams(invalid.Ptr()); }).empty());
    trainer->SetParams(params.Ptr());
    trainer->AddImage(page.Ptr(), 1);
    EXPECT_FALSE(trainer->Train(nullptr) == nullptr);
}

} // namespace
