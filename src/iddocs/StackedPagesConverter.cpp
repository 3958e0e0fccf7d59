/*
 * Joins several page converters of one source image into a single converter whose result is the
 * pages stacked from top to bottom in bands of equal height. Going forward, every page maps the
 * point and the page it fits best wins; going back, the band containing y selects the page
 * directly. The integer methods pass through the floating-point ones, so both kinds choose pages
 * alike. Construction and loading enforce the same rule: at least one page, with identical source
 * and page sizes.
 */
#include "iddocs/StackedPagesConverter.h"
#include "geometry/Numeric.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image::IDReader {

namespace {

// The distance of the point from the rectangle [0, width] x [0, height].
double outsideDistance(double x, double y, const BObj::CSize& size)
{
    const double dx = x < 0 ? -x : (x > size.cx ? x - size.cx : 0.0);
    const double dy = y < 0 ? -y : (y > size.cy ? y - size.cy : 0.0);
    return std::hypot(dx, dy);
}

// Clamps to the range 0 to side - 1: for a side of 50, 49.7 and 50.0 both give 49 and -0.2 gives
// 0. The negated test also sends not-a-number to 0, and comparing before the cast avoids
// converting a value too large for int.
int pixelOf(double coordinate, int side)
{
    const double cell = std::floor(coordinate);
    if(!(cell >= 0)) {
        return 0;
    }
    return cell >= side ? side - 1 : static_cast<int>(cell);
}

void serializeSize(BObj::CArchive& archive, BObj::CSize& size)
{
    archive.Serialize(size.cx);
    archive.Serialize(size.cy);
}

} // namespace

CStackedPagesConverter::CStackedPagesConverter(const BObj::CArray<BObj::CPtr<ICoordinatesConverter>>& pageConverters,
    const BObj::CSize& source, const BObj::CSize& page) :
    sourceSize(source), pageSize(page)
{
    BObjAssert(pageConverters.Size() > 0 && page.cx >= 1 && page.cy >= 1);
    for(int i = 0; i < pageConverters.Size(); ++i) {
        BObjAssert(pageConverters[i] != nullptr);
        BObjAssert(pageConverters[i]->GetSourceSize() == source && pageConverters[i]->GetResultSize() == page);
        pages.Add(pageConverters[i]);
    }
}

BObj::CSize CStackedPagesConverter::GetResultSize() const
{
    return BObj::CSize(pageSize.cx, pageSize.cy * pages.Size());
}

void CStackedPagesConverter::ConvertFloatPoint(double& x, double& y) const
{
    BObjAssert(pages.Size() > 0);
    int best = -1;
    double bestDistance = 0.0;
    double bestX = 0.0;
    double bestY = 0.0;
    for(int i = 0; i < pages.Size(); ++i) {
        double px = x;
        double py = y;
        pages[i]->ConvertFloatPoint(px, py);
        const double d = outsideDistance(px, py, pageSize);
        // A strict comparison lets the earliest page win a tie, such as a point inside two pages.
        // With pages of 100 x 50, results (10, -20) and (30, 5) have distances 20 and 0, so page 1
        // wins and the point becomes (30, 55).
        if(best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            bestX = px;
            bestY = py;
        }
    }
    x = bestX;
    y = bestY + static_cast<double>(best) * pageSize.cy;
}

void CStackedPagesConverter::ConvertFloatPointBack(double& x, double& y) const
{
    BObjAssert(pages.Size() > 0);
    // Bands include their top and exclude their bottom: at height 50, y = 55 is band 1 with a
    // remaining y of 5, and y = 50 already belongs to band 1. Values above or below the stack go
    // to the first or last page.
    const double band = std::floor(y / pageSize.cy);
    // Not-a-number coordinates take the first page.
    const int page = !(band >= 0) ? 0 : (band >= pages.Size() ? pages.Size() - 1 : static_cast<int>(band));
    y -= static_cast<double>(page) * pageSize.cy;
    pages[page]->ConvertFloatPointBack(x, y);
}

void CStackedPagesConverter::ConvertPoint(BObj::CPoint* point, bool isPixel) const
{
    convertPoint(point, isPixel, false);
}

void CStackedPagesConverter::ConvertPointBack(BObj::CPoint* point, bool isPixel) const
{
    convertPoint(point, isPixel, true);
}

void CStackedPagesConverter::convertPoint(BObj::CPoint* point, bool isPixel, bool back) const
{
    BObjAssert(point != nullptr);
    // A pixel is converted through its centre and then floored, so pixel 7 travels as 7.5 and an
    // identity mapping returns 7. Plain points are grid positions, take no shift and are rounded.
    const double shift = isPixel ? 0.5 : 0.0;
    double x = point->x + shift;
    double y = point->y + shift;
    if(back) {
        ConvertFloatPointBack(x, y);
    } else {
        ConvertFloatPoint(x, y);
    }
    if(isPixel) {
        const BObj::CSize target = back ? GetSourceSize() : GetResultSize();
        *point = BObj::CPoint(pixelOf(x, target.cx), pixelOf(y, target.cy));
    } else {
        *point = BObj::CPoint(Zentrope::Round(x), Zentrope::Round(y));
    }
}

void CStackedPagesConverter::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        // A converter without pages converts nothing: it has no stored form.
        BObjAssert(pages.Size() > 0);
        archive.SerializeVersion(0);
        serializeSize(archive, sourceSize);
        serializeSize(archive, pageSize);
        archive.WriteSmallValue(pages.Size());
        for(int i = 0; i < pages.Size(); ++i) {
            archive.WriteObject(pages[i].Ptr());
        }
        return;
    }
    archive.SerializeVersion(0);
    BObj::CSize source;
    BObj::CSize page;
    serializeSize(archive, source);
    serializeSize(archive, page);
    const int count = archive.ReadSmallValue();
    // The stacked height is checked in 64 bits because GetResultSize multiplies in int: 1000000 x
    // 3000 would exceed INT_MAX and is refused.
    if(count < 1 || page.cx < 1 || page.cy < 1 || static_cast<long long>(page.cy) * count > INT_MAX) {
        archive.GenerateBadArchive();
    }
    // A page takes at least a class name's length and its own version.
    archive.CheckStoredCount(count, 2);
    BObj::CArray<BObj::CPtr<ICoordinatesConverter>> loaded;
    for(int i = 0; i < count; ++i) {
        const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
        BObj::CPtr<ICoordinatesConverter> converter(dynamic_cast<ICoordinatesConverter*>(object.Ptr()));
        // The cast yields null for a stored object of another kind, and the size checks repeat
        // what the constructor asserts.
        if(converter == nullptr || converter->GetSourceSize() != source || converter->GetResultSize() != page) {
            archive.GenerateBadArchive();
        }
        loaded.Add(converter);
    }
    // The members are replaced only after every page has been read and checked, so they never hold
    // a partly loaded list.
    pages = std::move(loaded);
    sourceSize = source;
    pageSize = page;
}

BOBJ_REGISTER_CLASS(CStackedPagesConverter, u"Image.Analysis.IDReader.StackedPagesConverter");

} // namespace Image::IDReader
