// Blob descriptors: seven dimensions and a data type.
//
// The dimensions, in order: BatchLength, BatchWidth, ListSize, Height, Width,
// Depth, Channels. An object is one position of the first three; it holds
// Height x Width x Depth x Channels values, channels innermost, then depth,
// then rows of Width pixels one after another.
#pragma once
#include "vexml/Export.h"
#include <cstddef>

namespace VexML {

enum TBlobType {
    CT_Invalid = 0,
    CT_Float = 1,
    CT_Int = 2,
};

enum TBlobDim {
    BD_BatchLength = 0,
    BD_BatchWidth,
    BD_ListSize,
    BD_Height,
    BD_Width,
    BD_Depth,
    BD_Channels,
    BD_Count
};

class VEXML_EXPORT CBlobDesc {
public:
    static constexpr int MaxDimensions = BD_Count;

    // All dimensions 1.
    explicit CBlobDesc(TBlobType type = CT_Float) noexcept;

    TBlobType GetDataType() const { return type; }
    void SetDataType(TBlobType newType) { type = newType; }

    int DimSize(int dim) const;
    // A size below 1 is an internal error.
    void SetDimSize(int dim, int size);

    int BatchLength() const { return dims[BD_BatchLength]; }
    int BatchWidth() const { return dims[BD_BatchWidth]; }
    int ListSize() const { return dims[BD_ListSize]; }
    int Height() const { return dims[BD_Height]; }
    int Width() const { return dims[BD_Width]; }
    int Depth() const { return dims[BD_Depth]; }
    int Channels() const { return dims[BD_Channels]; }

    // BatchLength x BatchWidth x ListSize.
    int ObjectCount() const;
    // Height x Width x Depth x Channels.
    int ObjectSize() const;
    // Height x Width x Depth.
    int GeometricalSize() const;
    // The product of all seven; an internal error when it exceeds INT_MAX.
    int BlobSize() const;

    // The seven dimensions are equal (the data type is not compared).
    bool HasEqualDimensions(const CBlobDesc& other) const;
    friend bool operator==(const CBlobDesc& a, const CBlobDesc& b)
    {
        return a.type == b.type && a.HasEqualDimensions(b);
    }

private:
    int dims[MaxDimensions];
    TBlobType type;
};

// The bytes of the values of a blob of that descriptor (4 per value), without
// overflow: SIZE_MAX when they do not fit a size_t.
VEXML_EXPORT std::size_t BlobBytes(const CBlobDesc& desc);

} // namespace VexML
