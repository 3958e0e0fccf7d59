/*
 * Holds a blob's size along each dimension and derives its value counts as products over ranges of
 * dimensions. The ranges rest on the order of the dimension constants, with the batch ones before
 * the object's own sides and channels. Sizes start at 1 and cannot be set lower, so a product
 * never shrinks as factors are added.
 */
#include "vexml/BlobDesc.h"
#include "brioobj/Errors.h"
#include <climits>
#include <cstdint>

namespace VexML {

CBlobDesc::CBlobDesc(TBlobType dataType) noexcept : type(dataType)
{
    for(int& dim : dims) {
        dim = 1;
    }
}

int CBlobDesc::DimSize(int dim) const
{
    BObjAssert(dim >= 0 && dim < MaxDimensions);
    return dims[dim];
}

void CBlobDesc::SetDimSize(int dim, int size)
{
    BObjAssert(dim >= 0 && dim < MaxDimensions);
    BObjAssert(size >= 1);
    dims[dim] = size;
}

namespace {

int checkedProduct(const int* first, const int* last)
{
    long long product = 1;
    for(const int* dim = first; dim != last; ++dim) {
        product *= *dim;
        // Tested after each factor, while the product still fits long long: 65536 x 32768 is
        // 2147483648, one above INT_MAX, and raises an error.
        if(product > INT_MAX) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
    }
    return static_cast<int>(product);
}

} // namespace

int CBlobDesc::ObjectCount() const
{
    return checkedProduct(dims + BD_BatchLength, dims + BD_Height);
}

int CBlobDesc::ObjectSize() const
{
    return checkedProduct(dims + BD_Height, dims + BD_Count);
}

int CBlobDesc::GeometricalSize() const
{
    return checkedProduct(dims + BD_Height, dims + BD_Channels);
}

int CBlobDesc::BlobSize() const
{
    return checkedProduct(dims, dims + BD_Count);
}

std::size_t BlobBytes(const CBlobDesc& desc)
{
    std::size_t bytes = 4;
    for(int d = 0; d < CBlobDesc::MaxDimensions; ++d) {
        const auto size = static_cast<std::size_t>(desc.DimSize(d));
        // Dividing first finds the overflow before it happens; SIZE_MAX then stands for too large.
        if(bytes > SIZE_MAX / size) {
            return SIZE_MAX;
        }
        bytes *= size;
    }
    return bytes;
}

bool CBlobDesc::HasEqualDimensions(const CBlobDesc& other) const
{
    // The data type is not compared; AllocateOutputBlobs checks it separately.
    for(int i = 0; i < MaxDimensions; ++i) {
        if(dims[i] != other.dims[i]) {
            return false;
        }
    }
    return true;
}

} // namespace VexML
