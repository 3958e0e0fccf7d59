/*
 * Maps the progress of one stage linearly onto a slice of the caller's percent range and forwards
 * it at once. The index translator receives percentages, while the sort translator receives an
 * amount of work and needs the total first, so OnSortStarted has to come before any report of
 * nonzero work.
 */
#include "retrieval/RetrievalIndexProgress.h"
#include "lsh/SQLiteExternalSort.h"
#include "brioobj/Errors.h"
#include "brioobj/Trace.h"

namespace Image {

namespace {

void checkRange(IImageRetrievalIndexCallback* caller, double start, double end)
{
    BObjAssert(caller != nullptr);
    BObjAssert(0.0 <= start && start < end);
}

} // namespace

CInvertedIndexCallback::CInvertedIndexCallback(const BObj::CUnicodeString& messagePrefix,
                                               IImageRetrievalIndexCallback* caller, double startPercent,
                                               double endPercent)
    : prefix(messagePrefix), callback(caller), start(startPercent), end(endPercent)
{
    checkRange(caller, startPercent, endPercent);
}

void CInvertedIndexCallback::OnProgress(double percent, const BObj::CUnicodeString& message)
{
    // With the range 20 to 60, a report of 50 percent becomes 20 + 40 * 50 / 100 = 40.
    callback->OnProgress(start + (end - start) * percent / 100.0, prefix + message);
}

CSortTableCallback::CSortTableCallback(const BObj::CUnicodeString& messagePrefix, IImageRetrievalIndexCallback* caller,
                                       double startPercent, double endPercent)
    : prefix(messagePrefix), callback(caller), start(startPercent), end(endPercent)
{
    checkRange(caller, startPercent, endPercent);
}

void CSortTableCallback::OnSortStarted(int64_t rows, int chunkRows, int mergeWidth)
{
    // Later reports carry just the work done, so the estimate is kept here as their divisor.
    totalWork = EstimateExternalSortWork(rows, chunkRows, mergeWidth);
    callback->OnProgress(start, {});
}

void CSortTableCallback::OnRowsProcessed(int64_t rowWork)
{
    BObjAssert(totalWork != 0 || rowWork == 0);
    // A sort with no estimated work counts as finished, which also avoids dividing by zero.
    const double fraction = totalWork == 0 ? 1.0 : static_cast<double>(rowWork) / static_cast<double>(totalWork);
    callback->OnProgress(start + (end - start) * fraction,
                         prefix + BObj::Sprintf(u"Sorting table: row %lld of %lld", static_cast<long long>(rowWork),
                                                static_cast<long long>(totalWork)));
}

} // namespace Image
