// Progress translators of the retrieval indexes: a long operation maps the
// reports of one of its parts into a sub-range [start, end) of the caller's
// percent range and puts the part's prefix before its messages. Each holds
// the caller's callback for the life of one operation.
#pragma once
#include "retrieval/ImageRetrievalIndex.h"
#include "lsh/InvertedLshMatchIndex.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"
#include <cstdint>

namespace Image {

// Reports of the inverted LSH index: (p, message) becomes
// (start + (end - start) * p / 100, prefix + message).
class CInvertedIndexCallback : public IInvertedLshMatchIndexCallback {
public:
    // A null caller or a range other than 0 <= start < end is an internal error.
    CInvertedIndexCallback(const BObj::CUnicodeString& messagePrefix, IImageRetrievalIndexCallback* caller,
                           double startPercent, double endPercent);

    void OnProgress(double percent, const BObj::CUnicodeString& message) override;

private:
    BObj::CUnicodeString prefix;
    BObj::CPtr<IImageRetrievalIndexCallback> callback;
    double start;
    double end;
};

// Reports of the external sort of the matched pairs: the start of the range
// when the sort starts, then the share of the estimated sort work done.
class CSortTableCallback : public ISortTableWithSQLiteCallback {
public:
    // The same checks as CInvertedIndexCallback.
    CSortTableCallback(const BObj::CUnicodeString& messagePrefix, IImageRetrievalIndexCallback* caller,
                       double startPercent, double endPercent);

    void OnSortStarted(int64_t rows, int chunkRows, int mergeWidth) override;
    // Work done with no sort work estimated is an internal error, except 0,
    // which reports the end of the range.
    void OnRowsProcessed(int64_t rowWork) override;

private:
    BObj::CUnicodeString prefix;
    BObj::CPtr<IImageRetrievalIndexCallback> callback;
    double start;
    double end;
    int64_t totalWork = 0;
};

} // namespace Image
