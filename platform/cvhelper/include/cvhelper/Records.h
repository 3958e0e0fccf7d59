// The records exchanged with the OpenCV helper library. Plain C layouts:
// the module and the helper are built apart, so every size and offset is
// fixed here and checked.
#pragma once
#include <cstddef>

namespace cvHelper {

// A gray image of brightness (0 black, 255 white), rows one after another
// without gaps, top row first. The data belong to the caller and stay valid
// while the helper object that was given the record uses it.
struct CGrayImage {
    int width;
    int height;
    unsigned char* data;
};

// A key point. Size 0 means not set; a negative angle means no orientation.
// Angles are in degrees, except where an operation says radians.
struct CKeyPoint {
    float x;
    float y;
    float size;
    float angle;
    float response;
    int octave;
};

// One object found by the cascade classifier.
struct CRectangle {
    int x;
    int y;
    int width;
    int height;
};

// One neighbour of the k-d-tree matcher: the index of the descriptor in the
// built set and its Euclidean distance to the query.
struct CMatch {
    int index;
    float distance;
};

// One neighbour of the binary matcher: the index and the Hamming distance.
struct CBinaryMatch {
    int index;
    int distance;
};

// Pixel buffer types of the colour converter.
enum TImageBufferType {
    IBT_ThreeBytes = 2, // three bytes a pixel, red, green, blue
};

// The source or target of the colour converter: width x height pixels of
// the type, rows without gaps. The data belong to the caller.
struct CImageBuffer {
    int width;
    int height;
    unsigned char* data;
    int type;
};

struct CAKAZEParams {
    double threshold;
    int binary; // 1: binary descriptor of 486 bits, 0: 64 floats
};

struct CKAZEParams {
    double threshold;
};

struct CORBDetectionParams {
    int maxPoints;
    double scaleFactor;
    int levels;
    int edgeThreshold;
    int scoreFlag; // 0: Harris score, otherwise the FAST score
};

struct CORBDescriptionParams {
    int wtaK;
    int patchSize;
};

struct CSIFTDetectionParams {
    int maxPoints;
    int octaveLayers;
    double contrastThreshold;
    double edgeThreshold;
};

struct CCascadeDetectionParams {
    double scaleFactor;
    int minNeighbours;
    int minWidth;
    int minHeight;
    int maxWidth; // 0 x 0: no upper bound
    int maxHeight;
};

static_assert(sizeof(CGrayImage) == 16 && offsetof(CGrayImage, height) == 4 && offsetof(CGrayImage, data) == 8);
static_assert(sizeof(CKeyPoint) == 24 && offsetof(CKeyPoint, y) == 4 && offsetof(CKeyPoint, size) == 8 &&
              offsetof(CKeyPoint, angle) == 12 && offsetof(CKeyPoint, response) == 16 &&
              offsetof(CKeyPoint, octave) == 20);
static_assert(sizeof(CRectangle) == 16 && offsetof(CRectangle, width) == 8);
static_assert(sizeof(CMatch) == 8 && offsetof(CMatch, distance) == 4);
static_assert(sizeof(CBinaryMatch) == 8 && offsetof(CBinaryMatch, distance) == 4);
static_assert(sizeof(CImageBuffer) == 24 && offsetof(CImageBuffer, data) == 8 && offsetof(CImageBuffer, type) == 16);
static_assert(sizeof(CAKAZEParams) == 16 && offsetof(CAKAZEParams, binary) == 8);
static_assert(sizeof(CKAZEParams) == 8);
static_assert(sizeof(CORBDetectionParams) == 32 && offsetof(CORBDetectionParams, scaleFactor) == 8 &&
              offsetof(CORBDetectionParams, levels) == 16 && offsetof(CORBDetectionParams, edgeThreshold) == 20 &&
              offsetof(CORBDetectionParams, scoreFlag) == 24);
static_assert(sizeof(CORBDescriptionParams) == 8 && offsetof(CORBDescriptionParams, patchSize) == 4);
static_assert(sizeof(CSIFTDetectionParams) == 24 && offsetof(CSIFTDetectionParams, octaveLayers) == 4 &&
              offsetof(CSIFTDetectionParams, contrastThreshold) == 8 &&
              offsetof(CSIFTDetectionParams, edgeThreshold) == 16);
static_assert(sizeof(CCascadeDetectionParams) == 32 && offsetof(CCascadeDetectionParams, minNeighbours) == 8 &&
              offsetof(CCascadeDetectionParams, maxHeight) == 24);

} // namespace cvHelper
