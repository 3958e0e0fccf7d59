// Joining float vectors.
#pragma once
#include "vexml/Problem.h"
#include "brioobj/Array.h"

namespace Image {

// One vector holding the parts' elements in array order (empty for no parts).
VexML::CFloatVector ConcatenateFloatVectors(const BObj::CArray<VexML::CFloatVector>& parts);

} // namespace Image
