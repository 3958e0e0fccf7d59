#include "textdetect/SegLinksDetector.h"
#include "frame/RequiredObject.h"
#include "textdetect/SegLinksMergeLine.h"
#include "textdetect/SegLinksPostProcessor.h"
#include "textdetect/TextLineCorrector.h"
#include "geometry/Numeric.h"
#include "math/LinearAlgebra.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "image/Algorithm.h"
#include "image/Services.h"
#include "vexml/ConvLayer.h"
#include "vexml/FullyConnectedLayer.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

// Size modes of the parameters: half, the same and double the model's input size.
constexpr int HalfSizeMode = 0;
constexpr int SameSizeMode = 1;
constexpr int DoubleSizeMode = 2;

// resolution * scaled / whole rounded half away from zero in 32-bit integers.
int ScaleResolution(int resolution, int scaled, int whole)
{
    const int product = resolution * scaled;
    return (product >= 1 ? product + whole / 2 : product - whole / 2) / whole;
}

BObj::CPtr<IImage> ConvertToColor(IImage* image)
{
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, u"Image.ColorityConversionToRGBTransformer", nullptr);
    BObj::CPtr<IImage> color;
    ApplyAlgorithm(color, image, algorithm.Ptr(), nullptr);
    BObjAssert(color != nullptr);
    return color;
}

} // namespace

int RoundToSegLinksStride(int side, int stride)
{
    BObjAssert(stride >= 1);
    const BObj::INT64 half = stride / 2;
    const BObj::INT64 shifted = side >= 1 ? side + half : side - half;
    return static_cast<int>(shifted - shifted % stride);
}

void CSegLinksDetector::Detect(IImage* image, ISegLinksDetectorParams* params,
                               BObj::CArray<CSegLinksDetectedLine>& lines)
{
    BObjAssert(image != nullptr);
    SetParams(params);
    detectLines(image, GetWorkingSize(image), lines);
    paramsSet = false;
}

void CSegLinksDetector::SetParams(ISegLinksDetectorParams* given)
{
    BObj::CPtr<ISegLinksDetectorParams> params(given);
    if(params == nullptr) {
        params = CreateRequiredObject<ISegLinksDetectorParams>(SegLinksDetectorParamsClassName);
    }
    const char16_t* modelName = FindSegLinksModelName(params->GetModelKind());
    BObjAssert(modelName != nullptr);
    // The detector changes only once the model and its metaparameters are both there.
    BObj::CPtr<Cnn::IStorage> newStorage = GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(
        BObj::CUnicodeString(modelName) + SegLinksModelFileSuffix);
    BObjAssert(newStorage != nullptr);
    auto* newMetaparams = dynamic_cast<CSeglinksMetaparams*>(newStorage->GetMetaparameters());
    BObjAssert(newMetaparams != nullptr);
    runner.SetStorage(newStorage.Ptr());
    storage = newStorage;
    metaparams = newMetaparams;
    segmentThreshold = params->GetSegmentThreshold();
    linkThreshold = params->GetLinkThreshold();
    linesPostprocessing = params->GetLinesPostprocessing();
    sizeMode = params->GetSizeMode();
    skipLineImages = params->GetSkipLineImages();
    paramsSet = true;
}

void CSegLinksDetector::DetectWithCurrentParams(IImage* image, BObj::CArray<CSegLinksDetectedLine>& lines)
{
    BObjAssert(image != nullptr);
    detectLines(image, GetWorkingSize(image), lines);
}

void CSegLinksDetector::DetectTextLines(IImage* image, BObj::CArray<CSegLinksTextLine>& lines)
{
    BObjAssert(image != nullptr);
    runNetworkAndPostprocess(image, GetWorkingSize(image), lines);
}

const CSeglinksMetaparams& CSegLinksDetector::loadedMetaparams() const
{
    BObjAssert(metaparams != nullptr);
    return *metaparams;
}

int CSegLinksDetector::networkStride() const
{
    const CSeglinksMetaparams& loaded = loadedMetaparams();
    BObjAssert(!loaded.Strides.IsEmpty());
    const int stride = loaded.Strides.Last();
    BObjAssert(stride >= 1);
    return stride;
}

int CSegLinksDetector::GetModelInputSize() const
{
    const int inputSize = loadedMetaparams().InputSize;
    switch(sizeMode) {
        case HalfSizeMode:
            return inputSize / 2;
        case SameSizeMode:
            return inputSize;
        case DoubleSizeMode:
            return inputSize * 2;
        default:
            BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

BObj::CSize CSegLinksDetector::GetNetworkInputSize(double factor) const
{
    BObjAssert(factor > 0);
    const int base = GetModelInputSize();
    const int stride = networkStride();
    BObjAssert(base % stride == 0);
    const int along = Zentrope::Round(base * std::max(factor, 1 / factor));
    return BObj::CSize(RoundToSegLinksStride(along, stride), base);
}

BObj::CSize CSegLinksDetector::GetWorkingSize(IImage* image) const
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int width = info->GetWidth();
    const int height = info->GetHeight();
    BObjAssert(width >= 1 && height >= 1);
    BObj::rational ratio(GetModelInputSize(), std::min(width, height));
    if(static_cast<BObj::INT64>(ratio.Numerator()) > ratio.Denominator()) {
        ratio = BObj::rational(1);
    }
    const auto scaled = [&ratio](int side) {
        return static_cast<int>(
            (static_cast<BObj::INT64>(ratio.Numerator()) * side + ratio.Denominator() / 2) / ratio.Denominator());
    };
    return BObj::CSize(scaled(width), scaled(height));
}

BObj::CSize CSegLinksDetector::GetStrideRoundedSize(const BObj::CSize& workingSize) const
{
    const int stride = networkStride();
    return BObj::CSize(std::max(RoundToSegLinksStride(workingSize.cx, stride), stride),
                       std::max(RoundToSegLinksStride(workingSize.cy, stride), stride));
}

int CSegLinksDetector::GetClassesCount() const
{
    const CSeglinksMetaparams& loaded = loadedMetaparams();
    BObjAssert(loaded.Strides.Size() == loaded.OutputNames.Size());
    BObjAssert(!loaded.OutputNames.IsEmpty());
    const int classes = GetSegLinksClassesCount(outputChannelsCount(loaded.OutputNames[0]), 0);
    for(int i = 1; i < loaded.OutputNames.Size(); ++i) {
        BObjAssert(GetSegLinksClassesCount(outputChannelsCount(loaded.OutputNames[i]), i) == classes);
    }
    return classes;
}

int CSegLinksDetector::outputChannelsCount(const BObj::CUnicodeString& outputName) const
{
    BObjAssert(storage != nullptr);
    const VexML::CSinkLayer* sink = storage->GetSinkLayer(outputName.CreateString());
    BObjAssert(sink != nullptr && sink->GetInputCount() == 1);
    const BObj::CPtr<VexML::CBaseLayer> layer = storage->GetDnn()->GetLayer(sink->GetInputName(0));
    if(const auto* conv = dynamic_cast<const VexML::CBaseConvLayer*>(layer.Ptr()); conv != nullptr) {
        return conv->GetFilterCount();
    }
    const auto* fullyConnected = dynamic_cast<const VexML::CFullyConnectedLayer*>(layer.Ptr());
    BObjAssert(fullyConnected != nullptr);
    return fullyConnected->GetNumberOfElements();
}

void CSegLinksDetector::detectLines(IImage* image, const BObj::CSize& workingSize,
                                    BObj::CArray<CSegLinksDetectedLine>& lines)
{
    BObjAssert(lines.IsEmpty() && paramsSet);
    BObj::CArray<CSegLinksTextLine> textLines;
    runNetworkAndPostprocess(image, workingSize, textLines);
    for(const CSegLinksTextLine& line : textLines) {
        lines.Add(static_cast<const CSegLinksDetectedLine&>(line));
    }
}

void CSegLinksDetector::runNetworkAndPostprocess(IImage* image, const BObj::CSize& workingSize,
                                                 BObj::CArray<CSegLinksTextLine>& lines)
{
    BObjAssert(image != nullptr && lines.IsEmpty() && paramsSet);
    const BObj::CSize networkSize = GetStrideRoundedSize(workingSize);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CSize imageSize(info->GetWidth(), info->GetHeight());
    const BObj::CPtr<IImage> workingImage = prepareWorkingImage(image, networkSize);
    {
        BObj::CArray<BObj::CPtr<VexML::CDnnBlob>> outputs;
        runNetwork(workingImage.Ptr(), outputs);
        CSegLinksPostProcessor postProcessor(outputs, loadedMetaparams().Strides);
        postProcessor.BuildLines(segmentThreshold, linkThreshold, lines);
    }
    postprocessLines(lines, workingImage.Ptr());
    ScaleSegLinksLines(lines, networkSize, imageSize);
    for(CSegLinksTextLine& line : lines) {
        if(skipLineImages) {
            line.Matrix.fill(0);
            line.InverseMatrix.fill(0);
            line.LineImage = nullptr;
        } else {
            ExtractSegLinksLineImage(line, image);
        }
    }
}

// The image at the network size (itself when it has it) in colour.
BObj::CPtr<IImage> CSegLinksDetector::prepareWorkingImage(IImage* image, const BObj::CSize& size) const
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int resolution = GetImageResolution(*info);
    BObj::CPtr<IImage> working(image);
    if(size.cx != info->GetWidth() || size.cy != info->GetHeight()) {
        const int scaledResolution = ScaleResolution(resolution, size.cx, info->GetWidth());
        working = nullptr;
        StretchImageToSize(working, image, size, scaledResolution, scaledResolution, 0, nullptr);
        BObjAssert(working != nullptr);
    }
    if(working->GetKind() != IK_Color) {
        working = ConvertToColor(working.Ptr());
    }
    return working;
}

void CSegLinksDetector::runNetwork(IImage* workingImage, BObj::CArray<BObj::CPtr<VexML::CDnnBlob>>& outputs)
{
    const CSeglinksMetaparams& loaded = loadedMetaparams();
    if(loaded.InputNames.IsEmpty()) {
        runner.SetDefaultInputImage(workingImage);
    } else {
        for(const BObj::CUnicodeString& name : loaded.InputNames) {
            runner.SetInputImage(workingImage, name.CreateString());
        }
    }
    runner.Run(false);
    for(const BObj::CUnicodeString& name : loaded.OutputNames) {
        outputs.Add(runner.GetOutputBlob(name.CreateString()));
    }
}

void CSegLinksDetector::postprocessLines(BObj::CArray<CSegLinksTextLine>& lines, IImage* workingImage) const
{
    BObjAssert(workingImage != nullptr);
    if(lines.IsEmpty() || linesPostprocessing == SLP_None) {
        return;
    }
    BObjAssert(linesPostprocessing >= SLP_MergeWords && linesPostprocessing <= SLP_MergeLines);
    BObj::CArray<CSegLinksTextLine> merged;
    MergeSegLinksWords(CSegLinksMergeWordsParams{}, merged, lines, workingImage);
    if(linesPostprocessing >= SLP_CorrectByVanishingPoints && !merged.IsEmpty()) {
        BObj::CArray<CVanishingPoint> points;
        FindTextLinesVanishingPoints(workingImage, merged, points);
        CorrectTextLinesByVanishingPoints(workingImage, merged, points);
        if(linesPostprocessing == SLP_MergeLines) {
            MergeTextLines(workingImage, merged, points);
            points.DeleteAll();
            FindTextLinesVanishingPoints(workingImage, merged, points);
            CorrectTextLinesByVanishingPoints(workingImage, merged, points);
        }
    }
    lines = std::move(merged);
}

void ScaleSegLinksLines(BObj::CArray<CSegLinksTextLine>& lines, const BObj::CSize& from, const BObj::CSize& to)
{
    if(from == to) {
        return;
    }
    BObjAssert(from.cx >= 1 && from.cy >= 1);
    const double sx = static_cast<double>(to.cx) / from.cx;
    const double sy = static_cast<double>(to.cy) / from.cy;
    for(CSegLinksTextLine& line : lines) {
        for(CFPoint& corner : line.Quadrangle) {
            corner.x *= sx;
            corner.y *= sy;
        }
        const double angle = std::atan2(sy * std::sin(line.Angle), sx * std::cos(line.Angle));
        const double across = std::hypot(sx * std::sin(angle), sy * std::cos(angle));
        const double along = std::hypot(sx * std::cos(angle), sy * std::sin(angle));
        line.Angle = angle;
        line.MeanBoxHeight *= across;
        line.Thickness *= across;
        line.Length *= along;
    }
}

void ExtractSegLinksLineImage(CSegLinksDetectedLine& line, IImage* image)
{
    BObjAssert(image != nullptr);
    CFloatPoint source[4];
    for(int i = 0; i < 4; ++i) {
        source[i] = CFloatPoint{line.Quadrangle[static_cast<std::size_t>(i)].x,
                                line.Quadrangle[static_cast<std::size_t>(i)].y};
    }
    const CFloatPoint target[4] = {{0, 0}, {line.Length, 0}, {line.Length, line.Thickness}, {0, line.Thickness}};
    const auto services = CreateRequiredObject<IImageTransformationServices>(u"Image.ImageTransformationServices");
    const bool computed = services->CalculateProjectiveMatrix(source, target, line.Matrix.data());
    BObjAssert(computed);
    line.InverseMatrix = LinearAlgebra::Invert3x3(line.Matrix.data());

    const auto params = CreateRequiredObject<IProjectiveTransformationParams>(u"Image.ProjectiveTransformationParams");
    params->SetMatrix(line.Matrix.data());
    // A line thinner or shorter than half a pixel still gets a line image of one pixel.
    params->SetOutputSize(
        BObj::CSize(std::max(Zentrope::Round(line.Length), 1), std::max(Zentrope::Round(line.Thickness), 1)));
    BObj::CPtr<IAlgorithm> algorithm;
    CreateAlgorithm(algorithm, u"Image.ProjectiveTransformation", params.Ptr());
    BObj::CPtr<IImage> lineImage;
    ApplyAlgorithm(lineImage, image, algorithm.Ptr(), nullptr);
    line.LineImage = lineImage;
}

BOBJ_REGISTER_CLASS(CSegLinksDetector, SegLinksClassName);

} // namespace Image
