/*
 * Checks how dumps own and label hypotheses. An image dump shares the hypotheses it is given and
 * keeps one label for each; a dump collects image dumps and returns counted references to them.
 * Misuse, such as an index out of range or an attempt to store a dump, has to surface as an
 * internal error.
 */
#include "QuadrangleHypothesis.h"
#include "iddocs/HypothesesDump.h"
#include "support/ErrorChecks.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>

namespace {

using namespace Image::IDReader;
using namespace IDDocsTests;
using TestSupport::InternalErrorSource;

CFieldHypotheses twoHypotheses()
{
    CFieldHypotheses hypotheses;
    hypotheses.Add(BObj::CPtr<IFieldHypothesis>(new CQuadrangleHypothesis(0, RectQuadrangle(0, 0, 10, 5))));
    hypotheses.Add(BObj::CPtr<IFieldHypothesis>(new CQuadrangleHypothesis(0, RectQuadrangle(0, 10, 10, 15))));
    return hypotheses;
}

TEST(HypothesesDumpTest, ImageDumpSharesItsHypothesesAndLabelsThem)
{
    const CFieldHypotheses hypotheses = twoHypotheses();
    const BObj::CPtr<CContext> context(new CContext);
    const BObj::CPtr<CImageHypothesesDump> dump(new CImageHypothesesDump(hypotheses, context.Ptr()));
    // One reference belongs to the local array and one to the dump, so the hypothesis was shared
    // and not cloned.
    EXPECT_EQ(hypotheses[0]->RefCount(), 2);
    EXPECT_EQ(dump->GetContext(), context.Ptr());
    ASSERT_EQ(dump->GetHypothesesCount(), 2);
    EXPECT_EQ(dump->GetHypothesis(1), hypotheses[1].Ptr());
    // A label is -1 until set, which keeps it distinct from class 0.
    EXPECT_EQ(dump->GetLabel(0), -1);
    dump->SetLabel(1, 3);
    EXPECT_EQ(dump->GetLabel(1), 3);
    EXPECT_EQ(dump->GetLabel(0), -1);
    // The nearest invalid indexes on both sides of 0 and 1.
    for(const int index : {-1, 2}) {
        EXPECT_NE(InternalErrorSource([&] { dump->GetHypothesis(index); }), "") << index;
        EXPECT_NE(InternalErrorSource([&] { dump->GetLabel(index); }), "") << index;
        EXPECT_NE(InternalErrorSource([&] { dump->SetLabel(index, 0); }), "") << index;
    }
    const CImageHypothesesDump empty({}, context.Ptr());
    EXPECT_EQ(empty.GetHypothesesCount(), 0);
    EXPECT_NE(InternalErrorSource([&] { empty.GetLabel(0); }), "");
}

TEST(HypothesesDumpTest, DumpHandsOutNewReferencesAndHasNoStoredForm)
{
    const BObj::CPtr<CHypothesesDump> dump(new CHypothesesDump);
    EXPECT_NE(InternalErrorSource([&] { dump->Add(nullptr); }), "");
    BObj::CPtr<CImageHypothesesDump> image(new CImageHypothesesDump(twoHypotheses(), nullptr));
    dump->Add(image.Ptr());
    // Drops the test's own reference, leaving the dump to keep the image alive. The count of 2
    // below is then the dump's reference plus the one held by first.
    image = nullptr;
    {
        const BObj::CPtr<CImageHypothesesDump> first = dump->GetImageDump(0);
        EXPECT_EQ(first->RefCount(), 2);
    }
    // The refused null has left no entry behind.
    ASSERT_EQ(dump->GetImageDumpsCount(), 1);
    EXPECT_EQ(dump->GetImageDump(0)->GetHypothesesCount(), 2);
    EXPECT_NE(InternalErrorSource([&] { dump->GetImageDump(1); }), "");
    EXPECT_NE(InternalErrorSource([&] { dump->GetImageDump(-1); }), "");

    BObj::CMemoryFile file;
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    // Neither kind of dump can be stored, even into an archive open for storing.
    EXPECT_NE(InternalErrorSource([&] { dump->Serialize(archive); }), "");
    EXPECT_NE(InternalErrorSource([&] { dump->GetImageDump(0)->Serialize(archive); }), "");
}

} // namespace
