// The field location model: the location features of a field hypothesis
// against a field model, and the training of a field's location (its
// polygon and its two coverage maps) from training polygons.
#pragma once
#include "iddocs/FieldHypothesis.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReaderContext.h"
#include "iddocs/LocationFeatures.h"
#include "geometry/Polygon.h"
#include "brioobj/Array.h"

namespace Image::IDReader {

// The threshold of a location-map value that counts as the field's place.
constexpr float LocationMapThreshold = 0.005f;

// The points in their order, rotated so that the point of the least y (then
// the least x) comes first.
Zentrope::Geometry::CFPolygon MakeCanonicalStartPolygon(const CFPoint* points, int count);

// An internal error for a missing hypothesis or context, a hypothesis
// without page (index -1) or a page index outside the image context. All
// features are 0 for a hypothesis on another page than the field's.
CLocationFeatures CalculateLocationFeatures(const CFieldModel& field, const IFieldHypothesis* hypothesis,
    const CContext* context);

// Fills the field's polygon and maps from its own training polygons and
// those of the page's other fields, all in normalised page coordinates;
// `weight` scales the neighbour map (the number of fields of the page).
void TrainFieldLocation(const BObj::CArray<Zentrope::Geometry::CFPolygon>& fieldPolygons,
    const BObj::CArray<Zentrope::Geometry::CFPolygon>& otherPolygons, int weight, CFieldModel& field);

// The coverage of every cell by the polygons, counted per cell, scaled by
// weight / polygon count and clipped to 1.
void BuildCoverageMap(const BObj::CArray<Zentrope::Geometry::CFPolygon>& polygons, float weight, CCoverageMap& map);

} // namespace Image::IDReader
