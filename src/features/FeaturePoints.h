// Feature points with their descriptors, the TARF feature record, and the
// archive forms of the three.
#pragma once
#include "image/Features.h"
#include "brioobj/Archive.h"
#include "brioobj/Ptr.h"

// A point and its descriptor (null when none is attached); copies share the
// descriptor.
struct CFeaturePointWithDescriptor {
    CFeaturePoint Point;
    BObj::CPtr<Image::IPointDescriptor> Descriptor;
};

// A TARF feature: a central point and two neighbours with their indexes in
// the extractor's point list, and the radius the feature covers.
struct CTARFFeature {
    CFeaturePointWithDescriptor CentralPoint;
    int CentralPointIndex = 0;
    double SupportRadius = 0;
    CFeaturePointWithDescriptor FirstNeighbour;
    int FirstNeighbourIndex = 0;
    CFeaturePointWithDescriptor SecondNeighbour;
    int SecondNeighbourIndex = 0;
};

namespace Image {

// Version 0: x and y (two doubles), size, angle (doubles), octave (int),
// response (double), class id (int). Stores or loads by the archive's direction.
void SerializeFeaturePoint(BObj::CArchive& archive, CFeaturePoint& point);

// Version 0: the point's form, then the descriptor's (CPointDescriptor).
// Storing needs a descriptor; loading gives the point a new descriptor and
// changes nothing when the stored data are bad. The archive's direction
// must match (internal error otherwise).
void StoreFeaturePointWithDescriptor(BObj::CArchive& archive, const CFeaturePointWithDescriptor& point);
void LoadFeaturePointWithDescriptor(BObj::CArchive& archive, CFeaturePointWithDescriptor& point);

// Version 0: the fields in order, the points in the form above.
void StoreTARFFeature(BObj::CArchive& archive, const CTARFFeature& feature);
void LoadTARFFeature(BObj::CArchive& archive, CTARFFeature& feature);

} // namespace Image
