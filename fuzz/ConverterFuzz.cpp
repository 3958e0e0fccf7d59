// Coordinate converters loaded from archives: loads one object, maps points
// both ways with a matrix converter, and stores what loaded again. (Regions have
// no stored form: an archive naming one is bad data, which the archive
// target covers.)
#include "FuzzSupport.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <climits>

namespace {

using BObj::CPoint;
using BObj::CPtr;

// Maps points of the source image (the corners and inside) forward and
// points of the result image back, as floats and as integer points and
// pixels.
void UseConverter(const Image::ICoordinatesConverter& converter)
{
    auto use = [&](const BObj::CSize& size, bool back) {
        const double w = size.cx;
        const double h = size.cy;
        const double points[][2] = {{0, 0}, {w, h}, {w, 0}, {w / 2, h / 3}};
        for(const auto& p : points) {
            double x = p[0];
            double y = p[1];
            back ? converter.ConvertFloatPointBack(x, y) : converter.ConvertFloatPoint(x, y);
            CPoint point(size.cx, size.cy / 2);
            back ? converter.ConvertPointBack(&point, false) : converter.ConvertPoint(&point, false);
        }
        if(size.cx >= 1 && size.cy >= 1) {
            for(CPoint pixel : {CPoint(0, 0), CPoint(size.cx - 1, size.cy - 1)}) {
                back ? converter.ConvertPointBack(&pixel, true) : converter.ConvertPoint(&pixel, true);
            }
        }
    };
    use(converter.GetSourceSize(), false);
    use(converter.GetResultSize(), true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile in(data, static_cast<int>(size));
        in.SetFileName(u"fuzz.archive");
        CPtr<BObj::IObject> object;
        {
            BObj::CArchive archive(in, BObj::CArchive::Loading);
            object = archive.ReadObject();
        }
        if(object == nullptr) {
            return;
        }
        const BObj::IObject& loaded = *object;
        if(const auto* converter = dynamic_cast<const Image::ICoordinatesConverter*>(&loaded)) {
            UseConverter(*converter);
        }
        Fuzz::CheckStoresAndReloads(*object);
    });
    return 0;
}
