/*
 * Runs a text detection network on an image and returns the objects found in that image's
 * coordinates. Detect makes the input gray if needed, stretches it to a size the network accepts,
 * runs the network and hands its output to the post-processor. The stretch is recorded in a
 * coordinates converter, whose inverse brings the objects back from the working image. Only then
 * are degenerate quadrangles and repeated centre points cleaned up.
 */
#include "textdetect/CRAFTDetector.h"
#include "textdetect/CRAFTPostProcessor.h"
#include "textdetect/CRAFTTextObject.h"
#include "cnn/Runner.h"
#include "features/ImageToGray.h"
#include "frame/ModuleInstance.h"
#include "modelstore/PatternsManager.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <string>

namespace Image {

BOBJ_ERROR(ERR_CRAFT_WORKING_SIZE_OUT_OF_RANGE, u"The CRAFT working side %3 for an image of %1 x %2 pixels is outside 1 to 32512");

namespace {

constexpr int MaxWorkingSide = 32512;
constexpr int WorkingResolution = 300;

BObj::CUnicodeString Number(BObj::INT64 value)
{
    // The digits and minus sign are plain ASCII, so each char can be widened to one UTF-16 unit.
    const std::string text = std::to_string(value);
    return BObj::CUnicodeString(std::u16string(text.begin(), text.end()));
}

template<class T>
BObj::CPtr<T> CreateByName(const char16_t* name)
{
    const BObj::CPtr<BObj::IObject> object = BObj::DoCreateObject(name, &GetModuleInstanceChecked);
    T* cast = dynamic_cast<T*>(object.Ptr());
    // A null object and an object of another type both give a null cast and stop here.
    BObjAssert(cast != nullptr);
    return BObj::CPtr<T>(cast);
}

bool IsThreshold(double value)
{
    // NaN fails both comparisons and is rejected as well.
    return value >= 0 && value <= 1;
}

// A side brought to the nearest multiple (halves up) and within the limit.
BObj::INT64 RoundToMultiple(BObj::INT64 side, int multiple)
{
    const BObj::INT64 half = multiple / 2;
    // With multiple 16, a side of 1000 gives 1008 - 0 = 1008, while 7 gives 15 - 15 = 0, which
    // ComputeWorkingSize then refuses. Sides below 1 are mirrored, because % keeps the sign of the
    // dividend.
    side = side >= 1 ? side + half - (side + half) % multiple : side - half - (side - half) % multiple;
    if(side > MaxWorkingSide) {
        // Rounding up can pass the limit, so whole multiples are taken off, rounded up to cover
        // the excess. With multiple 30, the side 32512 becomes 32520, is 8 too long and drops to
        // 32490.
        const BObj::INT64 excess = side - MaxWorkingSide;
        side -= (excess + multiple - 1) / multiple * multiple;
    }
    return side;
}

} // namespace

CCRAFTDetector::CCRAFTDetector(const CCRAFTPostProcessingPreset& craftPreset) : preset(craftPreset)
{
    BObjAssert(IsThreshold(preset.RegionThreshold));
    BObjAssert(IsThreshold(preset.AffinityThreshold));
    BObjAssert(IsThreshold(preset.PeakThreshold));
    BObjAssert(preset.MinArea >= 0);
}

BObj::CSize ComputeWorkingSize(const BObj::CSize& sourceSize, const CCRAFTMetaparams& metaparams,
    const BObj::rational& scale)
{
    BObjAssert(metaparams.SideMultiple >= 1);
    BObj::INT64 sides[2] = {ScaleSideRounded(sourceSize.cx, scale), ScaleSideRounded(sourceSize.cy, scale)};
    for(BObj::INT64& side : sides) {
        // Each side is capped and rounded on its own, so the working image need not keep the exact
        // proportions of the source.
        side = RoundToMultiple(std::min<BObj::INT64>(side, MaxWorkingSide), metaparams.SideMultiple);
    }
    const BObj::INT64 smaller = std::min(sides[0], sides[1]);
    const BObj::INT64 larger = std::max(sides[0], sides[1]);
    if(smaller < 1 || larger > MaxWorkingSide) {
        BObj::GenerateCheck(ERR_CRAFT_WORKING_SIZE_OUT_OF_RANGE, Number(sourceSize.cx), Number(sourceSize.cy),
            Number(smaller < 1 ? smaller : larger));
    }
    return BObj::CSize(static_cast<int>(sides[0]), static_cast<int>(sides[1]));
}

BObj::CPtr<ICompoundCoordinatesConverter> CreateCompoundCoordinatesConverter()
{
    return CreateByName<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
}

bool HasZeroLengthSide(const IDetectedObject* object)
{
    BObjAssert(object != nullptr);
    const Zentrope::Geometry::CPolygon quadrangle = object->GetQuadrangle();
    const int count = quadrangle.GetCount();
    for(int i = 0; i < count; ++i) {
        // The remainder joins the last corner to the first, so the closing side is tested too. The
        // comparison is exact; nearly equal corners do not count.
        if(quadrangle.GetPoint(i) == quadrangle.GetPoint((i + 1) % count)) {
            return true;
        }
    }
    return false;
}

void RemoveObjectsWithZeroLengthSides(IDetectedObjects& objects)
{
    CDetectedObjectArray& items = objects.GetObjectArrayForUpdate();
    // Going backwards means that a deletion shifts only items already examined.
    for(int i = items.Size() - 1; i >= 0; --i) {
        if(HasZeroLengthSide(items[i].Ptr())) {
            items.DeleteAt(i);
        }
    }
}

void RemoveRepeatedCenterPoints(IDetectedObjects& objects)
{
    CDetectedObjectArray& items = objects.GetObjectArrayForUpdate();
    for(int i = 0; i < items.Size(); ++i) {
        const auto* object = dynamic_cast<const CCRAFTTextObject*>(items[i].Ptr());
        BObjAssert(object != nullptr);
        const std::optional<Zentrope::Geometry::CPolyline> polyline = object->GetCenterPolyline();
        BObjAssert(polyline.has_value());
        Zentrope::Geometry::CPolyline cleaned = *polyline;
        // A run of equal points shrinks to its first one: A A A B becomes A B. The first point is
        // never deleted, so a polyline that had points keeps at least one.
        for(int p = cleaned.GetCount() - 1; p >= 1; --p) {
            if(cleaned.GetPoint(p) == cleaned.GetPoint(p - 1)) {
                cleaned.DeleteAt(p);
            }
        }
        if(cleaned.GetCount() != polyline->GetCount()) {
            // The new object takes the same index, which keeps the order. The old one is read in
            // full before the assignment lets go of it.
            items[i] = CreateCRAFTTextObject(object->GetQuadrangle(), cleaned, object->GetConfidence()).Ptr();
        }
    }
}

BObj::CPtr<IDetectedObjects> CCRAFTDetector::Detect(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<Cnn::IStorage> storage =
        GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(CRAFTModelName);
    BObjAssert(storage != nullptr);
    Cnn::CImageRunner runner(storage.Ptr());
    const CCRAFTMetaparams metaparams = LoadCRAFTMetaparams(storage);
    {
        const BObj::CPtr<IImageInfo> info = image->GetInfo();
        // The size is checked before any conversion or network run, so tiny images cost little and
        // never reach the size error in ComputeWorkingSize on account of their own small sides
        // alone.
        if(info->GetWidth() < metaparams.SideMultiple || info->GetHeight() < metaparams.SideMultiple) {
            return CreateDetectedObjects();
        }
    }
    const BObj::CPtr<ICompoundCoordinatesConverter> outer = CreateCompoundCoordinatesConverter();
    BObj::CPtr<IImage> source(image);
    if(image->GetKind() == IK_BlackWhite) {
        source = ConvertImageToGray(image);
    }
    const BObj::CPtr<IImageInfo> sourceInfo = source->GetInfo();
    const BObj::CSize sourceSize(sourceInfo->GetWidth(), sourceInfo->GetHeight());
    const BObj::CSize workingSize = ComputeWorkingSize(sourceSize, metaparams, preset.Scale);
    const BObj::CPtr<ICompoundCoordinatesConverter> inner = CreateCompoundCoordinatesConverter();
    BObj::CPtr<IImage> working = source;
    // When the sizes agree, the source itself goes to the network and the inner converter stays
    // without steps, so the conversion further down is skipped.
    if(workingSize != sourceSize) {
        StretchImageToSize(working, source.Ptr(), workingSize, WorkingResolution, WorkingResolution, 0, inner.Ptr());
    }

    runner.SetDefaultInputImage(working.Ptr());
    runner.Run(true);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    // The post-processor gets both sizes and the stride because the score map, the working image
    // and the source differ in scale.
    const BObj::CPtr<CCRAFTPostProcessor> postProcessor(new CCRAFTPostProcessor(
        CreateCRAFTPostProcessorParams(preset, sourceSize, workingSize, metaparams.ScoreMapStride)));
    postProcessor->Analyse(output);
    const BObj::CPtr<IDetectedObjects> objects = postProcessor->BuildObjects();

    if(inner->GetStepsCount() >= 1) {
        outer->AppendStep(inner.Ptr());
    }
    if(outer->GetStepsCount() >= 1) {
        const auto creator = CreateByName<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
        // The recorded steps lead from the source to the working image; the objects need the
        // opposite way.
        const BObj::CPtr<ICoordinatesConverter> back = creator->CreateBackwardConverter(outer.Ptr());
        objects->ConvertCoordinates(back.Ptr(), true);
    }
    // Coinciding points are looked for in the final coordinates, hence after the conversion.
    // Dropping whole objects first avoids rebuilding polylines of objects that would go anyway.
    RemoveObjectsWithZeroLengthSides(*objects);
    RemoveRepeatedCenterPoints(*objects);
    return objects;
}

} // namespace Image
