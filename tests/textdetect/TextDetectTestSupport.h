// Helpers of the text detection tests: stored bytes of objects and the
// image module's coordinate converters.
#pragma once
#include "textdetect/CRAFTTextObject.h"
#include "textdetect/FASTTextObject.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <vector>

namespace TextDetectTest {

using TBytes = std::vector<BObj::BYTE>;

// The polymorphic object form of the object (null gives the null marker).
inline TBytes StoredBytes(BObj::IObject* object)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(object);
        archive.Close();
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Loads one polymorphic object from the bytes.
inline BObj::CPtr<BObj::IObject> LoadedObject(const TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"objects.archive");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    return archive.ReadObject();
}

inline BObj::CPtr<Image::ICoordinatesConvertersCreator> ConvertersCreator()
{
    return BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
}

// Maps (x, y) of a size x size image to (y, x).
inline BObj::CPtr<Image::ICoordinatesConverter> TransposingConverter(int size)
{
    const double matrix[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    return ConvertersCreator()->CreateProjectiveConverter(BObj::CSize(size, size), BObj::CSize(size, size), matrix);
}

// Scales points of a size x size image by the factor.
inline BObj::CPtr<Image::ICoordinatesConverter> ScalingConverter(int size, int factor)
{
    return ConvertersCreator()->CreateScaleConverter(BObj::CSize(size, size), BObj::CSize(size * factor, size * factor));
}

inline Zentrope::Geometry::CPolygon Corners(std::initializer_list<BObj::CPoint> points)
{
    return Zentrope::Geometry::CPolygon(points.begin(), static_cast<int>(points.size()));
}

// An upright box from (left, top) to (right, bottom), corners given out of order.
inline Zentrope::Geometry::CPolygon Box(int left, int top, int right, int bottom)
{
    return Corners({{right, bottom}, {left, top}, {left, bottom}, {right, top}});
}

} // namespace TextDetectTest
