// Gabor filter banks: the parameter records of a set of Gabor filters at
// several scales and orientations, and "Image.Analysis.GaborFilterBankBuilder"
// that designs them. The GIST descriptor filters an image with every record.
#pragma once
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

// One filter: what the scale values and the shape value hold depends on the
// builder that made it; the orientation is i·π/K for orientation i of K.
struct CGaborFilter {
    double FirstScale = 0.0;
    double SecondScale = 0.0;
    double Orientation = 0.0;
    double Shape = 0.0;
};

class IGaborFilterBank : public virtual BObj::IObject {
public:
    // Replaces `filters` with a copy of all records, in bank order.
    virtual void GetFilters(BObj::CArray<CGaborFilter>& filters) const = 0;
    virtual int GetFiltersCount() const = 0;
};

// The bank itself; not registered by name: builders create it and its owner
// stores it directly. Stored form: the count (int32), then per record the
// shape, first scale, second scale and orientation (doubles).
class CBaseGaborFilterBank : public IGaborFilterBank {
public:
    CBaseGaborFilterBank() = default;
    explicit CBaseGaborFilterBank(const BObj::CArray<CGaborFilter>& filters) : filters(filters) {}

    void GetFilters(BObj::CArray<CGaborFilter>& out) const override { out = filters; }
    int GetFiltersCount() const override { return filters.Size(); }

    // A negative count, or more records than the rest of the stream holds,
    // is ERR_BAD_ARCHIVE; a failed load keeps the bank as it was.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CArray<CGaborFilter> filters;
};

class IGaborFilterBankBuilder : public virtual BObj::IObject {
public:
    // S scales of K orientations over the frequencies fMin..fMax, neighbouring
    // filters touching at half amplitude: records (1/f, 1/(2π·σu), i·π/K,
    // σv/σu), scale by scale from the lowest frequency. Needs S >= 2, K >= 1
    // and 0 < fMin < fMax, both finite (internal errors).
    virtual BObj::CPtr<IGaborFilterBank> BuildByFrequencyRange(double fMin, double fMax, int orientations,
                                                               int scales) const = 0;
    // Bandwidth `octaves`, scales s the powers of two from 2^floor(log2 x1) to
    // 2^ceil(log2 x2): records (c/s, s, i·π/K, shape) with c from the
    // bandwidth. The bounds must be positive and finite and span more than
    // one power of two (internal errors); K <= 0 gives no records.
    virtual BObj::CPtr<IGaborFilterBank> BuildByOctaves(double octaves, double x1, double x2, int orientations,
                                                        double shape) const = 0;
};

} // namespace Image
