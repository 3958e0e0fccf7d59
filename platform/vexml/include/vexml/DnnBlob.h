// CDnnBlob: a blob of float or int values on a math engine.
#pragma once
#include "vexml/BlobDesc.h"
#include "vexml/MathEngine.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <type_traits>

namespace BObj {
class CArchive;
}

namespace VexML {

class VEXML_EXPORT CDnnBlob : public virtual BObj::IObject {
public:
    // An empty blob (no data, all dimensions 1, float) that loading fills.
    explicit CDnnBlob(IMathEngine& mathEngine);
    ~CDnnBlob() override;
    CDnnBlob(const CDnnBlob&) = delete;
    CDnnBlob& operator=(const CDnnBlob&) = delete;

    // New blobs; the data are zero.
    static BObj::CPtr<CDnnBlob> CreateBlob(IMathEngine& mathEngine, TBlobType type, const CBlobDesc& desc);
    // The descriptor's own data type.
    static BObj::CPtr<CDnnBlob> CreateBlob(IMathEngine& mathEngine, const CBlobDesc& desc);
    // BatchLength x BatchWidth objects of `channels` values.
    static BObj::CPtr<CDnnBlob> CreateDataBlob(IMathEngine& mathEngine, TBlobType type, int batchLength,
        int batchWidth, int channels);
    // BatchLength x BatchWidth images of height x width x channels.
    static BObj::CPtr<CDnnBlob> Create2DImageBlob(IMathEngine& mathEngine, TBlobType type, int batchLength,
        int batchWidth, int height, int width, int channels);
    // One object of `size` channels.
    static BObj::CPtr<CDnnBlob> CreateVector(IMathEngine& mathEngine, TBlobType type, int size);

    IMathEngine& GetMathEngine() const { return *mathEngine; }
    const CBlobDesc& GetDesc() const { return desc; }
    TBlobType GetDataType() const { return desc.GetDataType(); }

    int GetBatchLength() const { return desc.BatchLength(); }
    int GetBatchWidth() const { return desc.BatchWidth(); }
    int GetListSize() const { return desc.ListSize(); }
    int GetHeight() const { return desc.Height(); }
    int GetWidth() const { return desc.Width(); }
    int GetDepth() const { return desc.Depth(); }
    int GetChannelsCount() const { return desc.Channels(); }
    int DimSize(int dim) const { return desc.DimSize(dim); }
    int GetObjectCount() const { return desc.ObjectCount(); }
    int GetObjectSize() const { return desc.ObjectSize(); }
    int GetGeometricalSize() const { return desc.GeometricalSize(); }
    int GetDataSize() const { return desc.BlobSize(); }
    bool HasEqualDimensions(const CDnnBlob& other) const { return desc.HasEqualDimensions(other.desc); }

    // The data as values of T (float or int); another type than the blob's
    // is an internal error (source "VexML::CDnnBlob::GetData").
    template<class T>
    CTypedMemoryHandle<T> GetData() const
    {
        checkType(TypeOf<T>(), "VexML::CDnnBlob::GetData", __LINE__);
        return CTypedMemoryHandle<T>(data);
    }
    // Object `index`: internal error (source "VexML::CDnnBlob::GetObjectData")
    // unless 0 <= index < GetObjectCount().
    template<class T>
    CTypedMemoryHandle<T> GetObjectData(int index) const
    {
        checkObjectIndex(index);
        return GetData<T>() + static_cast<std::ptrdiff_t>(index) * GetObjectSize();
    }

    // Host copies of all the data (GetDataSize values) or of the first `size` values.
    template<class T>
    void CopyFrom(const T* source)
    {
        mathEngine->DataExchangeTyped(GetData<T>(), source, static_cast<std::size_t>(GetDataSize()));
    }
    template<class T>
    void CopyTo(T* target) const
    {
        CopyTo(target, GetDataSize());
    }
    template<class T>
    void CopyTo(T* target, int size) const
    {
        BObjAssert(size >= 0 && size <= GetDataSize());
        mathEngine->DataExchangeTyped(target, GetData<T>(), static_cast<std::size_t>(size));
    }
    // Copies the data of a blob of the same type and size.
    void CopyFrom(const CDnnBlob* other);
    // A new blob of the same descriptor and values on the same engine.
    BObj::CPtr<CDnnBlob> GetCopy() const;

    void Fill(float value);
    void Fill(int value);
    void Clear();

    // Gives the blob another descriptor of the same total size; the data
    // stay as they are (internal error for another size).
    void ReinterpretDimensions(const CBlobDesc& newDesc);

    // A host buffer of `size` values from value `position`, holding the
    // values when `exchange` is set; ReleaseBuffer copies them back when
    // its `exchange` is set.
    template<class T>
    T* GetBuffer(int position, int size, bool exchange)
    {
        BObjAssert(position >= 0 && size >= 0 && static_cast<long long>(position) + size <= GetDataSize());
        return static_cast<T*>(mathEngine->GetBuffer(GetData<T>(), static_cast<std::size_t>(position) * sizeof(T),
            static_cast<std::size_t>(size) * sizeof(T), exchange));
    }
    void ReleaseBuffer(void* buffer, bool exchange);

    // Channel splitting and merging: the parts have the whole's dimensions
    // except Channels, whose counts add up.
    static void SplitByChannels(IMathEngine& mathEngine, const BObj::CPtr<CDnnBlob>& from,
        const BObj::CArray<BObj::CPtr<CDnnBlob>>& to);
    static void MergeByChannels(IMathEngine& mathEngine, const BObj::CArray<BObj::CPtr<CDnnBlob>>& from,
        const BObj::CPtr<CDnnBlob>& to);
    static void SplitByDim(IMathEngine& mathEngine, TBlobDim dim, const BObj::CPtr<CDnnBlob>& from,
        const BObj::CArray<BObj::CPtr<CDnnBlob>>& to);
    static void MergeByDim(IMathEngine& mathEngine, TBlobDim dim, const BObj::CArray<BObj::CPtr<CDnnBlob>>& from,
        const BObj::CPtr<CDnnBlob>& to);

    // The blob's archive form: version, data type, the seven dimensions,
    // then the values. Loading replaces descriptor and data.
    void Serialize(BObj::CArchive& archive) override;

    template<class T>
    static constexpr TBlobType TypeOf()
    {
        static_assert(std::is_same_v<T, float> || std::is_same_v<T, int>, "blobs hold float or int");
        return std::is_same_v<T, float> ? CT_Float : CT_Int;
    }

private:
    BObj::CPtr<IMathEngine> mathEngine;
    CBlobDesc desc;
    CMemoryHandle data;

    CDnnBlob(IMathEngine& engine, const CBlobDesc& blobDesc);
    void checkType(TBlobType expected, const char* source, int line) const;
    void checkObjectIndex(int index) const;
    void freeData();
};

// A blob that may be absent: one byte, 1 for no blob, 0 for a blob that
// follows in its own archive form. Loading creates the blob on the engine.
VEXML_EXPORT void SerializeBlob(IMathEngine& mathEngine, BObj::CArchive& archive, BObj::CPtr<CDnnBlob>& blob);

} // namespace VexML
