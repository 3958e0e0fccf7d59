/*
 * Runs one image through the network of a storage and turns the output blob into per-pixel maps in
 * host memory. Segment prepares the image, runs the network between its main source and main sink
 * layers and hands the sink's blob to BuildSegmentationResult. There channel 0 goes through a
 * sigmoid, and the remaining channels compete in a softmax of their own.
 */
#include "cnn/ImageSegmentator.h"
#include "cnn/Runner.h"

namespace Image::Cnn {

// Creates the class maps empty; they and the main map get their pixels later through the mutable
// accessors.
CSegmentationResult::CSegmentationResult(const BObj::CSize& mapSize, int classMapsCount) : size(mapSize)
{
    BObjAssert(size.cx >= 1 && size.cy >= 1 && classMapsCount >= 0);
    classMaps.SetSize(classMapsCount);
}

namespace {

void copyToHost(const VexML::CDnnBlob& blob, BObj::CArray<float>& values)
{
    // The array is sized first, because CopyTo writes through a bare pointer.
    values.SetSize(blob.GetDataSize());
    blob.CopyTo(values.GetPtr());
}

} // namespace

BObj::CPtr<ISegmentationResult> BuildSegmentationResult(const VexML::CDnnBlob* output)
{
    BObjAssert(output != nullptr && output->GetObjectCount() == 1);
    // Works on a copy, so the caller's blob stays apart from the processing below.
    const BObj::CPtr<VexML::CDnnBlob> blob = output->GetCopy();
    const int height = blob->GetHeight();
    const int width = blob->GetWidth();
    const int channels = blob->GetChannelsCount();
    BObjAssert(channels >= 1);
    VexML::IMathEngine& engine = blob->GetMathEngine();
    // Channel 0 is the main map, so C channels give C - 1 class maps: 4 give 3, and 1 gives none.
    const BObj::CPtr<CSegmentationResult> result(new CSegmentationResult(BObj::CSize(width, height), channels - 1));

    BObj::CArray<BObj::CPtr<VexML::CDnnBlob>> split;
    for(int c = 0; c < channels; ++c) {
        split.Add(VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 1, height, width, 1));
    }
    VexML::CDnnBlob::SplitByChannels(engine, blob, split);

    const int pixels = height * width;
    VexML::CDnnBlob& main = *split[0];
    BObjAssert(main.GetDataSize() == pixels);
    engine.VectorSigmoid(main.GetData<float>(), main.GetData<float>(), pixels);
    copyToHost(main, result->MainMap());

    if(channels > 1) {
        // Dropping the main channel keeps it out of the softmax and shifts the rest: split[j] now
        // stands for channel j + 1 and belongs to class map j.
        split.DeleteAt(0);
        const BObj::CPtr<VexML::CDnnBlob> classes =
            VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 1, height, width, channels - 1);
        // The classes are joined again so that one softmax call can normalize the values of each
        // pixel together; two equal scores, for example, give 0.5 each.
        VexML::CDnnBlob::MergeByChannels(engine, split, classes);
        // One row per pixel, one column per class.
        engine.MatrixSoftmaxByRows(classes->GetData<float>(), pixels, channels - 1, classes->GetData<float>());
        // Reuses the blobs in split, whose number matches the class channels after the deletion
        // above.
        VexML::CDnnBlob::SplitByChannels(engine, classes, split);
        for(int j = 0; j < channels - 1; ++j) {
            copyToHost(*split[j], result->ClassMap(j));
        }
    }
    return result;
}

BObj::CPtr<ISegmentationResult> CImageSegmentator::Segment(IImage* image, bool releaseMemory) const
{
    BObjAssert(image != nullptr && Storage != nullptr);
    BObj::CPtr<IImage> input(image);
    if(Preprocessor != nullptr) {
        // No converter is passed, so the maps stay in the coordinates of the network's output
        // grid, not those of the given image.
        input = Preprocessor->Preprocess(image, nullptr);
    }
    CImageRunner runner(Storage.Ptr());
    BObj::CArray<BObj::CPtr<IImage>> images;
    // A batch of one, as BuildSegmentationResult accepts a single object.
    images.Add(input);
    VexML::CSourceLayer* source = Storage->GetMainSourceLayer();
    BObjAssert(source != nullptr);
    runner.SetInputImages(images, BObj::CString(source->GetName()));
    runner.Run(releaseMemory);
    VexML::CSinkLayer* sink = Storage->GetMainSinkLayer();
    BObjAssert(sink != nullptr);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob(BObj::CString(sink->GetName()));
    return BuildSegmentationResult(output.Ptr());
}

} // namespace Image::Cnn
