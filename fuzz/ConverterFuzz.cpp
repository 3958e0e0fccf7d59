// Coordinate converters loaded from archives: loads one object and, when it
// is a converter, maps points both ways and stores it again. (Regions have
// no stored form: an archive naming one is bad data, which the archive
// target covers.)
#include "FuzzSupport.h"
#include <image/CoordinatesConverter.h>
#include <brioobj/Archive.h>
#include <brioobj/MemoryFile.h>
#include <climits>

namespace {

using BObj::CPoint;
using BObj::CPtr;

void UseConverter(const Image::ICoordinatesConverter& converter)
{
    const BObj::CSize source = converter.GetSourceSize();
    const BObj::CSize result = converter.GetResultSize();
    const double points[][2] = {{0, 0}, {0.5, 0.5}, {double(source.cx) - 1, double(source.cy) - 1},
        {double(source.cx) / 2, double(source.cy) / 3}, {-3, 7}};
    for(const auto& p : points) {
        double x = p[0];
        double y = p[1];
        converter.ConvertFloatPoint(x, y);
        converter.ConvertFloatPointBack(x, y);
        for(const bool isPixel : {false, true}) {
            CPoint point(static_cast<int>(p[0]), static_cast<int>(p[1]));
            converter.ConvertPoint(&point, isPixel);
            CPoint back(result.cx / 2, result.cy / 2);
            converter.ConvertPointBack(&back, isPixel);
        }
    }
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
        if(const auto* converter = dynamic_cast<const Image::ICoordinatesConverter*>(object.Ptr())) {
            UseConverter(*converter);
        }
        Fuzz::CheckStoresAndReloads(*object);
    });
    return 0;
}
