// Small helpers over the image module's objects, used throughout the module:
// regions, a rectangle cut out of an image, a rotated image and a straightened
// quadrangle. Every call
// makes its own objects and keeps no state. The source image is borrowed and
// never changed; every result is a new object owned by the caller.
#pragma once
#include "geometry/Quadrangle.h"
#include "image/Algorithm.h"
#include "image/ImageServices.h"
#include "image/Region.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rational.h"
#include "brioobj/Rect.h"

namespace Image {

// A new empty "Image.Region"; two calls give two distinct objects. A failed
// creation or cast is an internal error.
BObj::CPtr<IRegion> CreateRegion();
// A new "Image.Region" holding exactly the rectangle (empty for an empty rectangle).
BObj::CPtr<IRegion> CreateRectRegion(const BObj::CRect& rect);

// The pixels of the rectangle (right and bottom exclusive), which must lie
// inside the source, by "Image.CutRectTransformer". A compound coordinates
// converter, when given, receives the step from the source to the cut.
BObj::CPtr<IImage> CutImageRect(IImage* source, const BObj::CRect& rect, BObj::IObject* converter);

// The source turned by the angle in degrees (counterclockwise on the screen;
// multiples of 90 turn it exactly), by "Image.RotationalImageTransformer".
// The fill description gives the colour of the corners that other angles
// uncover; null keeps the transformer's white. A compound coordinates
// converter, when given, receives the step from the source to the new image.
BObj::CPtr<IImage> RotateImage(IImage* source, const BObj::rational& angle, const CImageCreationParams* fill,
                               BObj::IObject* converter);

// The image under the quadrangle with its perspective removed (interpolated,
// with the aspect ratio estimated), by "Image.PerspectiveRemovalTransformer";
// null when the transformer's parameters refuse the quadrangle.
BObj::CPtr<IImage> StraightenQuadrangle(IImage* image, const CQuadrangle& quadrangle);

} // namespace Image
