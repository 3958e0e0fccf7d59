/*
 * Stores and loads feature points, points with descriptors and TARF features through an archive.
 * The larger records are built from the smaller ones, each with its own version ahead of its
 * fields, so the order of the calls is the stored format, and the store and load functions of a
 * record must change together. The two larger loads fill a local record and assign it to the
 * caller's only at the end.
 */
#include "features/FeaturePoints.h"
#include "features/PointDescriptor.h"
#include "brioobj/Errors.h"

namespace Image {

void SerializeFeaturePoint(BObj::CArchive& archive, CFeaturePoint& point)
{
    archive.SerializeVersion(0);
    archive.Serialize(point.Position.x);
    archive.Serialize(point.Position.y);
    archive.Serialize(point.Size);
    archive.Serialize(point.Angle);
    archive.Serialize(point.Octave);
    archive.Serialize(point.Response);
    archive.Serialize(point.ClassId);
}

void StoreFeaturePointWithDescriptor(BObj::CArchive& archive, const CFeaturePointWithDescriptor& point)
{
    // Checked before anything is written, so that no half record is stored.
    BObjAssert(archive.IsStoring() && point.Descriptor != nullptr);
    archive.SerializeVersion(0);
    // SerializeFeaturePoint serves both directions and so takes a reference it may write to; the
    // const point goes through a copy.
    CFeaturePoint copy = point.Point;
    SerializeFeaturePoint(archive, copy);
    point.Descriptor->Serialize(archive);
}

void LoadFeaturePointWithDescriptor(BObj::CArchive& archive, CFeaturePointWithDescriptor& point)
{
    BObjAssert(archive.IsLoading());
    archive.SerializeVersion(0);
    CFeaturePoint loaded;
    SerializeFeaturePoint(archive, loaded);
    // A new object, because copies of a point share its descriptor: loading into the present one
    // would change those copies too.
    const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
    descriptor->Serialize(archive);
    point.Point = loaded;
    point.Descriptor = descriptor;
}

void StoreTARFFeature(BObj::CArchive& archive, const CTARFFeature& feature)
{
    // The nested stores check their own descriptors, but by the second neighbour much of the
    // record would already be written, so all three are checked here first.
    BObjAssert(archive.IsStoring() && feature.CentralPoint.Descriptor != nullptr &&
               feature.FirstNeighbour.Descriptor != nullptr && feature.SecondNeighbour.Descriptor != nullptr);
    archive.SerializeVersion(0);
    StoreFeaturePointWithDescriptor(archive, feature.CentralPoint);
    archive << feature.CentralPointIndex << feature.SupportRadius;
    StoreFeaturePointWithDescriptor(archive, feature.FirstNeighbour);
    archive << feature.FirstNeighbourIndex;
    StoreFeaturePointWithDescriptor(archive, feature.SecondNeighbour);
    archive << feature.SecondNeighbourIndex;
}

void LoadTARFFeature(BObj::CArchive& archive, CTARFFeature& feature)
{
    BObjAssert(archive.IsLoading());
    archive.SerializeVersion(0);
    CTARFFeature loaded;
    LoadFeaturePointWithDescriptor(archive, loaded.CentralPoint);
    archive >> loaded.CentralPointIndex >> loaded.SupportRadius;
    LoadFeaturePointWithDescriptor(archive, loaded.FirstNeighbour);
    archive >> loaded.FirstNeighbourIndex;
    LoadFeaturePointWithDescriptor(archive, loaded.SecondNeighbour);
    archive >> loaded.SecondNeighbourIndex;
    feature = loaded;
}

} // namespace Image
