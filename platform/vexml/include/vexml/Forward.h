// Forward declarations of the ML layer's main types; the headers that define
// them come with the network runtime.
#pragma once

namespace VexML {

// The engine that a network computes on.
class IMathEngine;
// The base of every network layer.
class CBaseLayer;

} // namespace VexML
