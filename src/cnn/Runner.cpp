/*
 * Feeds a network held by a storage, runs it once per round of inputs and keeps the sink blobs for
 * reading. Three pieces of state tie the calls together: a flag per source layer, the batch size
 * of the round and whether the outputs are current. Setting an input raises its flag and makes the
 * outputs unreadable; Run demands all flags, then lowers them, forgets the batch size and makes
 * the outputs readable. The image runner adds the way from images to a source blob, through the
 * layer's filler.
 */
#include "cnn/Runner.h"
#include "image/Image.h"
#include "brioobj/Memory.h"

namespace Image::Cnn {

namespace {

// The pool blob-size limit of a run that releases its working memory.
constexpr std::size_t ReleasingPoolLimit = 2;

BObj::CString mainSourceName(IStorage& storage)
{
    VexML::CSourceLayer* source = storage.GetMainSourceLayer();
    BObjAssert(source != nullptr);
    return BObj::CString(source->GetName());
}

} // namespace

CRunner::CRunner(IStorage* newStorage)
{
    BObjAssert(newStorage != nullptr);
    storage = newStorage;
    resetInputs();
}

// The outputs are let go while the storage is still held, and an exception is traced rather than
// leaving the destructor, which would end the program.
CRunner::~CRunner()
{
    try {
        outputs.DeleteAll();
        inputsSet.DeleteAll();
        storage = nullptr;
    } catch(const std::exception& e) {
        BObj::TraceDestructorException("CRunner", e);
    }
}

IStorage& CRunner::CheckedStorage() const
{
    BObjAssert(storage != nullptr);
    return *storage;
}

// Gives each source layer of the current storage a false flag; names known only to an earlier
// storage vanish, so MarkInputSet rejects them.
void CRunner::resetInputs()
{
    inputsSet.DeleteAll();
    BObj::CArray<BObj::CString> names;
    storage->GetSourceNames(names);
    for(const BObj::CString& name : names) {
        inputsSet.Set(name, false);
    }
}

void CRunner::SetStorage(IStorage* newStorage)
{
    // Held before the old one goes, so the same storage may be set again.
    const BObj::CPtr<IStorage> held(newStorage);
    BObjAssert(held != nullptr);
    storage = held;
    resetInputs();
}

void CRunner::Run(bool releaseMemory)
{
    IStorage& model = CheckedStorage();
    // Both switchers last until Run returns, so they cover the clean-up at its end too.
    const BObj::CMemoryManagerSwitcher memory(model.GetMemoryManager());
    const VexML::CPoolBlobSizeLimitSwitcher poolLimit(model.GetMathEngine(), releaseMemory ? ReleasingPoolLimit : 0);
    // One flag still false stops the run before the network is touched.
    for(const auto& input : inputsSet) {
        BObjAssert(input.Value);
    }
    VexML::CDnn* dnn = model.GetDnn();
    BObjAssert(dnn != nullptr);
    dnn->RunOnce();

    outputsValid = true;
    // The next run needs each source set anew, even one whose data has not changed.
    resetInputs();
    batchSize = -1;
    BObj::CArray<BObj::CString> sinkNames;
    model.GetSinkNames(sinkNames);
    for(const BObj::CString& name : sinkNames) {
        VexML::CSinkLayer* sink = model.GetSinkLayer(name);
        BObjAssert(sink != nullptr);
        outputs.Set(name, sink->GetBlob());
    }
    if(releaseMemory) {
        dnn->CleanUp(true);
    }
}

void CRunner::MarkInputSet(const BObj::CString& name)
{
    bool* set = inputsSet.Lookup(name);
    BObjAssert(set != nullptr);
    *set = true;
}

// -1 means not yet fixed: after a first input of 4 objects, a second one of 3 is an internal
// error.
void CRunner::FixBatchSize(int count)
{
    BObjAssert(batchSize == -1 || batchSize == count);
    batchSize = count;
}

VexML::CDnnBlob& CRunner::SourceBlobFor(const BObj::CString& name, const VexML::CBlobDesc& desc)
{
    IStorage& model = CheckedStorage();
    VexML::CSourceLayer* source = model.GetSourceLayer(name);
    BObjAssert(source != nullptr);
    const BObj::CPtr<VexML::CDnnBlob>& held = source->GetBlob();
    // Later rounds of the same type and shape write into the blob already there and skip both the
    // memory check and the allocation.
    if(held != nullptr && held->GetDataType() == desc.GetDataType() && held->GetDesc().HasEqualDimensions(desc)) {
        return *held;
    }
    // The input is part of the run's memory: refused before it is allocated.
    model.GetDnn()->CheckRunMemory(VexML::BlobBytes(desc));
    const BObj::CPtr<VexML::CDnnBlob> blob = VexML::CDnnBlob::CreateBlob(model.GetMathEngine(), desc);
    source->SetBlob(blob);
    // The local pointer ends here, so the reference relies on the layer holding the blob.
    return *blob;
}

void CRunner::SetInputBlob(VexML::CDnnBlob* blob, const BObj::CString& name)
{
    BObjAssert(blob != nullptr);
    IStorage& model = CheckedStorage();
    VexML::CSourceLayer* source = model.GetSourceLayer(name);
    BObjAssert(source != nullptr && inputsSet.Has(name));
    source->SetBlob(blob);
    InvalidateOutputs();
    MarkInputSet(name);
}

void CRunner::SetInputData(const BObj::CArray<float>& data, const CInputDataShape& shape, const BObj::CString& name)
{
    BObj::CArray<BObj::CArray<float>> objects;
    objects.Add(data);
    SetInputDataBatch(objects, shape, name);
}

void CRunner::SetInputDataBatch(const BObj::CArray<BObj::CArray<float>>& objects, const CInputDataShape& shape,
    const BObj::CString& name)
{
    IStorage& model = CheckedStorage();
    BObjAssert(model.GetDnn() != nullptr);
    BObjAssert(!name.IsEmpty());
    BObjAssert(shape.Height >= 1 && shape.Width >= 1 && shape.ChannelsCount >= 1);
    // Height 2, width 3 and 4 channels ask for 24 floats per object; the cast comes first so that
    // the multiplication runs in long long, not int.
    const long long objectSize = static_cast<long long>(shape.Height) * shape.Width * shape.ChannelsCount;
    for(const BObj::CArray<float>& object : objects) {
        BObjAssert(object.Size() == objectSize);
    }
    BObjAssert(!objects.IsEmpty() && shape.ObjectCount == objects.Size());

    const BObj::CMemoryManagerSwitcher memory(model.GetMemoryManager());
    // Comes after the shape checks, so a batch they reject does not fix the size.
    FixBatchSize(objects.Size());
    VexML::CBlobDesc desc(VexML::CT_Float);
    desc.SetDimSize(VexML::BD_BatchWidth, shape.ObjectCount);
    desc.SetDimSize(VexML::BD_Height, shape.Height);
    desc.SetDimSize(VexML::BD_Width, shape.Width);
    desc.SetDimSize(VexML::BD_Channels, shape.ChannelsCount);
    VexML::CDnnBlob& blob = SourceBlobFor(name, desc);
    for(int i = 0; i < objects.Size(); ++i) {
        model.GetMathEngine().DataExchangeTyped(blob.GetObjectData<float>(i), objects[i].GetPtr(),
            static_cast<std::size_t>(blob.GetObjectSize()));
    }
    // The input counts as set only after its data is in place.
    InvalidateOutputs();
    MarkInputSet(name);
}

BObj::CPtr<VexML::CDnnBlob> CRunner::GetOutputBlob(const BObj::CString& name) const
{
    BObjAssert(outputsValid);
    const BObj::CPtr<VexML::CDnnBlob>* found = outputs.Lookup(name);
    if(found == nullptr) {
        return nullptr;
    }
    BObjAssert(*found != nullptr);
    // A copy lets the caller change or reshape it without touching the kept output; the instance
    // segmentation decoder does reshape its blobs.
    return (*found)->GetCopy();
}

BObj::CPtr<VexML::CDnnBlob> CRunner::GetOutputBlob() const
{
    VexML::CSinkLayer* sink = CheckedStorage().GetMainSinkLayer();
    BObjAssert(sink != nullptr);
    return GetOutputBlob(BObj::CString(sink->GetName()));
}

void CImageRunner::SetInputImages(const BObj::CArray<BObj::CPtr<IImage>>& images, const BObj::CString& name)
{
    IStorage& model = CheckedStorage();
    BObjAssert(model.GetDnn() != nullptr);
    BObjAssert(!name.IsEmpty());
    BObjAssert(!images.IsEmpty());
    for(const BObj::CPtr<IImage>& image : images) {
        BObjAssert(image != nullptr);
    }

    const BObj::CMemoryManagerSwitcher memory(model.GetMemoryManager());
    FixBatchSize(images.Size());
    auto* filler = dynamic_cast<IImageSourceBlobFiller*>(model.GetSourceBlobFiller(name));
    BObjAssert(filler != nullptr);
    auto sizeOf = [](IImage& image) {
        const BObj::CPtr<IImageInfo> info = image.GetInfo();
        return BObj::CSize(info->GetWidth(), info->GetHeight());
    };
    const BObj::CSize firstSize = sizeOf(*images[0]);
    const VexML::CBlobDesc first = filler->GetBlobDesc(firstSize, 1);
    // Images of different sizes may share a batch as long as the filler gives each the same
    // one-image descriptor, since one blob takes them all.
    for(const BObj::CPtr<IImage>& image : images) {
        BObjAssert(filler->GetBlobDesc(sizeOf(*image), 1).HasEqualDimensions(first));
    }
    const VexML::CBlobDesc batch = filler->GetBlobDesc(firstSize, images.Size());
    VexML::CDnnBlob& blob = SourceBlobFor(name, batch);
    for(int i = 0; i < images.Size(); ++i) {
        filler->FillBlob(images[i].Ptr(), i, &blob);
    }
    InvalidateOutputs();
    MarkInputSet(name);
}

// Wraps the image in a batch of one; a null image is caught in SetInputImages.
void CImageRunner::SetInputImage(IImage* image, const BObj::CString& name)
{
    BObj::CArray<BObj::CPtr<IImage>> images;
    images.Add(BObj::CPtr<IImage>(image));
    SetInputImages(images, name);
}

void CImageRunner::SetDefaultInputImage(IImage* image)
{
    SetInputImage(image, mainSourceName(CheckedStorage()));
}

void CImageRunner::SetDefaultInputImages(const BObj::CArray<BObj::CPtr<IImage>>& images)
{
    SetInputImages(images, mainSourceName(CheckedStorage()));
}

} // namespace Image::Cnn
