// The objects of the OpenCV helper library. Each kind is made by its create
// export and freed by its release export (cvhelper/Exports.h); callers never
// delete them. An operation that cannot do its work (a record without data,
// an index out of range, an operation before the one it needs) throws a
// std::exception and leaves the object as it was.
#pragma once
#include "cvhelper/Records.h"

namespace cvHelper {

// AKAZE points and descriptors. Detect finds and describes the points of the
// kept image; SelectPoints picks the described ones from the kept list.
class IAKAZEFeaturePointsDetector {
protected:
    virtual ~IAKAZEFeaturePointsDetector() = default;

public:
    // The image record must stay valid until the next SetImage.
    virtual void SetImage(const CGrayImage* image, const CAKAZEParams* params) = 0;
    virtual void Detect() = 0;
    virtual int GetPointsCount() const = 0;
    virtual void GetPoint(CKeyPoint* point, int index) const = 0;
    // Indices into the kept list; those outside it are left out.
    virtual void SelectPoints(const int* indices, int count) = 0;
    virtual int GetDescribedPointsCount() const = 0;
    // Described point i: its index in the kept list, the point (angle in
    // radians) and 486 bits in 61 bytes, bit j in byte j / 8 at 1 << (j % 8).
    virtual void GetBinaryDescriptor(int i, int* index, CKeyPoint* point, unsigned char* bits) const = 0;
    // The same with the 64 floats of the float descriptor.
    virtual void GetFloatDescriptor(int i, int* index, CKeyPoint* point, float* values) const = 0;
};

// KAZE points and their 64-float descriptors, as the AKAZE detector.
class IKAZEFeaturePointsDetector {
protected:
    virtual ~IKAZEFeaturePointsDetector() = default;

public:
    virtual void SetImage(const CGrayImage* image, const CKAZEParams* params) = 0;
    virtual void Detect() = 0;
    virtual int GetPointsCount() const = 0;
    virtual void GetPoint(CKeyPoint* point, int index) const = 0;
    virtual void SelectPoints(const int* indices, int count) = 0;
    virtual int GetDescribedPointsCount() const = 0;
    // Angle in radians, 64 floats.
    virtual void GetFloatDescriptor(int i, int* index, CKeyPoint* point, float* values) const = 0;
};

// BRISK points and 512-bit descriptors. Detect keeps two lists: every point
// found, and the points among them that can be described (far enough from
// the border), with their orientation.
class IBRISKFeaturePointsDetector {
protected:
    virtual ~IBRISKFeaturePointsDetector() = default;

public:
    virtual void SetImage(const CGrayImage* image) = 0;
    virtual void Detect(int threshold, int octaves) = 0;
    virtual int GetPointsCount() const = 0;
    virtual void GetPoint(CKeyPoint* point, int index) const = 0;
    virtual int GetFilteredPointsCount() const = 0;
    virtual void GetFilteredPoint(CKeyPoint* point, int index) const = 0;
    // Describes the given points (null when count is 0); those that cannot
    // be described are dropped.
    virtual void Describe(const CKeyPoint* points, int count) = 0;
    virtual int GetDescribedPointsCount() const = 0;
    virtual void GetDescribedPoint(int i, CKeyPoint* point, unsigned char* descriptor64) const = 0;
    // Writes the given points that can be described on the kept image, with
    // their orientation, to `filtered` (room for count); returns how many.
    virtual int FilterPoints(const CKeyPoint* points, int count, CKeyPoint* filtered) = 0;
    // Detect without the descriptions, for a caller that describes only a
    // few of the points: the kept points are oriented all the same, and a
    // later Describe describes what it is given.
    virtual void DetectWithoutDescriptors(int threshold, int octaves) = 0;
};

// ORB points and 256-bit descriptors. Descriptions use the detector's
// default pyramid (scale factor 1.2), so points of a detection with another
// scale factor are described at the default scales.
class IORBFeaturePointsExtractor {
protected:
    virtual ~IORBFeaturePointsExtractor() = default;

public:
    virtual void SetImage(const CGrayImage* image) = 0;
    virtual void Detect(const CORBDetectionParams* params) = 0;
    virtual int GetPointsCount() const = 0;
    virtual void GetPoint(CKeyPoint* point, int index) const = 0;
    virtual void Describe(const CORBDescriptionParams* params, const CKeyPoint* points, int count) = 0;
    virtual int GetDescribedPointsCount() const = 0;
    virtual void GetDescribedPoint(int i, CKeyPoint* point, unsigned char* descriptor32) const = 0;
};

// SIFT points and 128-float descriptors. Descriptions use three layers per
// octave, the detector's default.
class ISIFTFeaturePointsExtractor {
protected:
    virtual ~ISIFTFeaturePointsExtractor() = default;

public:
    virtual void SetImage(const CGrayImage* image) = 0;
    virtual void Detect(const CSIFTDetectionParams* params) = 0;
    virtual int GetPointsCount() const = 0;
    virtual void GetPoint(CKeyPoint* point, int index) const = 0;
    virtual void Describe(const CKeyPoint* points, int count) = 0;
    // At most the count given to Describe.
    virtual int GetDescribedPointsCount() const = 0;
    virtual void GetDescribedPoint(int i, CKeyPoint* point, float* descriptor128) const = 0;
};

// A cascade object classifier read from its XML file.
class ICascadeClassifier {
protected:
    virtual ~ICascadeClassifier() = default;

public:
    // Path in the system's 8-bit code page; false when the file cannot be read.
    virtual bool Load(const char* path) = 0;
    virtual void Detect(const CGrayImage* image, const CCascadeDetectionParams* params) = 0;
    virtual int GetObjectsCount() const = 0;
    virtual void GetObject(CRectangle* object, int index) const = 0;
};

// Colour conversions of three-byte pixel buffers (IBT_ThreeBytes), red,
// green, blue in: mode 0 gives CIE L*a*b* (L scaled to 0..255, a and b
// offset by 128), mode 4 hue, saturation and value (the hue's whole circle
// over 0..255); each result byte in 0..255, OpenCV's 8-bit forms. Other
// modes are refused. Source and target are of one size.
class ICvColorConverter {
public:
    virtual void Convert(const CImageBuffer* source, CImageBuffer* target, int mode) = 0;

protected:
    virtual ~ICvColorConverter() = default;
};

// Nearest neighbours of float descriptors in randomised k-d trees.
class IFeaturesMatcher {
protected:
    virtual ~IFeaturesMatcher() = default;

public:
    // count descriptors of `length` floats each, packed; the matcher keeps a copy.
    virtual void BuildIndex(const float* descriptors, int length, int count) = 0;
    // Keeps up to `count` neighbours of the query, nearest first.
    virtual void FindNeighbours(const float* query, int count) = 0;
    virtual int GetNeighboursCount() const = 0;
    virtual void GetNeighbour(CMatch* match, int i) const = 0;
};

// Nearest neighbours of binary descriptors in hierarchical clustering trees.
class IBinaryFeaturesMatcher {
protected:
    virtual ~IBinaryFeaturesMatcher() = default;

public:
    // count descriptors of `length` bytes each, packed; the matcher keeps a copy.
    virtual void BuildIndex(const unsigned char* descriptors, int length, int count) = 0;
    virtual void FindNeighbours(const unsigned char* query, int count) = 0;
    virtual int GetNeighboursCount() const = 0;
    virtual void GetNeighbour(CBinaryMatch* match, int i) const = 0;
};

} // namespace cvHelper
