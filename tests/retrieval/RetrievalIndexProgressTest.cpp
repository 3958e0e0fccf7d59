// The progress translators map a part's reports into a sub-range of the
// caller's range and prefix its messages.
#include "retrieval/RetrievalIndexProgress.h"
#include "lsh/SQLiteExternalSort.h"
#include "support/ErrorChecks.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using BObj::CUnicodeString;

// Stands in for the caller and keeps each report in order, so the tests can check the number of
// reports as well as their contents.
class CRecordedProgress : public Image::IImageRetrievalIndexCallback {
public:
    std::vector<std::pair<double, CUnicodeString>> Reports;
    void OnProgress(double percent, const CUnicodeString& message) override { Reports.emplace_back(percent, message); }
};

TEST(RetrievalIndexProgress, InvertedIndexReportsMapIntoTheRange)
{
    const CPtr<CRecordedProgress> caller(new CRecordedProgress);
    const CPtr<Image::CInvertedIndexCallback> translator(
        new Image::CInvertedIndexCallback(u"Part. ", caller.Ptr(), 20, 60));
    translator->OnProgress(0, u"a");
    // Half of the part lands in the middle of the range: 20 + 50 * (60 - 20) / 100 = 40. The
    // reports at 0 and 100 check that both ends are met exactly.
    translator->OnProgress(50, u"b");
    translator->OnProgress(100, u"c");
    ASSERT_EQ(caller->Reports.size(), 3u);
    EXPECT_EQ(caller->Reports[0], std::make_pair(20.0, CUnicodeString(u"Part. a")));
    EXPECT_EQ(caller->Reports[1], std::make_pair(40.0, CUnicodeString(u"Part. b")));
    EXPECT_EQ(caller->Reports[2], std::make_pair(60.0, CUnicodeString(u"Part. c")));
}

TEST(RetrievalIndexProgress, SortReportsTheShareOfTheEstimatedWork)
{
    const CPtr<CRecordedProgress> caller(new CRecordedProgress);
    const CPtr<Image::CSortTableCallback> translator(new Image::CSortTableCallback(u"Sort. ", caller.Ptr(), 90, 100));
    // Before a sort: no work is known, 0 done is the end of the range, more is misuse.
    translator->OnRowsProcessed(0);
    ASSERT_EQ(caller->Reports.size(), 1u);
    EXPECT_EQ(caller->Reports[0].first, 100.0);
    // The refused call must leave no report behind; the later count of 3 depends on that.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { translator->OnRowsProcessed(5); }), "");

    translator->OnSortStarted(1000, 100, 4);
    // The estimate has to be given the same three numbers as OnSortStarted, since the translator's
    // percentages are checked against it.
    const int64_t total = Image::EstimateExternalSortWork(1000, 100, 4);
    ASSERT_GT(total, 0);
    translator->OnRowsProcessed(total / 2);
    // One report from before the sort, one from OnSortStarted, which announces the start of the
    // range with an empty message, and one for the rows.
    ASSERT_EQ(caller->Reports.size(), 3u);
    EXPECT_EQ(caller->Reports[1], std::make_pair(90.0, CUnicodeString()));
    // Uses the same whole-number half as the call, so the expectation also holds for an odd total.
    EXPECT_NEAR(caller->Reports[2].first, 90.0 + 10.0 * static_cast<double>(total / 2) / static_cast<double>(total),
                1e-9);
    EXPECT_EQ(caller->Reports[2].second,
              BObj::Sprintf(u"Sort. Sorting table: row %lld of %lld", static_cast<long long>(total / 2),
                            static_cast<long long>(total)));
}

TEST(RetrievalIndexProgress, TranslatorsNeedACallerAndAnIncreasingRange)
{
    const CPtr<CRecordedProgress> caller(new CRecordedProgress);
    // Each case breaks one rule: no caller, a start below 0, an empty range, a falling range. The
    // first has a valid range, so its refusal can come only from the null caller.
    const struct {
        Image::IImageRetrievalIndexCallback* Caller;
        double Start, End;
    } refused[] = {{nullptr, 0, 100}, {caller.Ptr(), -1, 100}, {caller.Ptr(), 50, 50}, {caller.Ptr(), 60, 50}};
    for(const auto& r : refused) {
        // The translator is built inside the lambda because the constructor itself must refuse; no
        // report is sent.
        EXPECT_NE(TestSupport::InternalErrorSource([&] {
                      const CPtr<Image::CInvertedIndexCallback> t(
                          new Image::CInvertedIndexCallback(u"", r.Caller, r.Start, r.End));
                  }),
                  "");
        EXPECT_NE(TestSupport::InternalErrorSource([&] {
                      const CPtr<Image::CSortTableCallback> t(
                          new Image::CSortTableCallback(u"", r.Caller, r.Start, r.End));
                  }),
                  "");
    }
}

} // namespace
