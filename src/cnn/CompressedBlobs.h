// Compact archive forms of float filter blobs.
//
// Shape header (version 1): object count, height, width, channels; a blob
// read back is a float 2D image blob of that shape on the default CPU engine.
// Quantised form: header, code book (distinct values, 0 first when present),
// packed indices (one per value, T = unsigned char or unsigned short; at most
// 255 or 65535 code-book entries). Sparse form: header, then a polymorphic
// CSparseFloatMatrix of object-count rows.
#pragma once
#include "vexml/DnnBlob.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"

namespace Image {

void StoreBlobShape(const BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive);
// Replaces the blob by a new one of the stored shape; sizes out of the
// stored bounds are ERR_BAD_ARCHIVE.
void LoadBlobShape(BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive);

// The most code-book entries of an index type.
template<class T>
constexpr int MaxCodeBookSize()
{
    return sizeof(T) == 1 ? 255 : 65535;
}

// The code book of the blob's distinct values (+0 and -0 are one; 0 is entry
// 0 when present) and each value's index; internal error for too many values.
template<class T>
void QuantizeBlob(const VexML::CDnnBlob& blob, BObj::CArray<T>& indices, BObj::CArray<float>& codeBook);

template<class T>
void StoreQuantizedBlob(const BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive);
// A code book over its bound, an index count other than the blob's size or
// an index past the code book is ERR_BAD_ARCHIVE.
template<class T>
void LoadQuantizedBlob(BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive);

void StoreSparseBlob(const BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive);
// A matrix of another class, null, of another size than the blob, or
// without any value of magnitude at least the sparse threshold (which
// StoreSparseBlob could not write back) is ERR_BAD_ARCHIVE.
void LoadSparseBlob(BObj::CPtr<VexML::CDnnBlob>& blob, BObj::CArchive& archive);

} // namespace Image
