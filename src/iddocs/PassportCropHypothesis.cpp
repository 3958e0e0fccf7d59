/*
 * Holds the corners of the passport pages and cuts straightened images from them. CutSpread first
 * picks the pages that can be cut, then returns the source itself, a single page or both pages
 * stacked; black-and-white sources are cut in gray and converted back at the end. The methods that
 * convert, rotate, scale or relabel corners change the page objects in place, and GetPageCrop
 * hands out those same objects, so its holders see the changes.
 */
#include "iddocs/PassportCropHypothesis.h"
#include "iddocs/IDReaderHelpers.h"
#include "features/ImageToGray.h"
#include "geometry/Numeric.h"
#include "iddocs/StackedPagesConverter.h"
#include "textdetect/CRAFTDetector.h"
#include "toolset/ModuleServices.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>

namespace Image {

namespace {

// The aspect ratio every page is straightened to.
constexpr double PageAspectRatio = 1.42;
// A black-and-white spread is made of gray cuts split at this darkness.
constexpr BYTE BlackWhiteThreshold = 127;

BObj::CPtr<ICropHypothesis> createCropHypothesis()
{
    return BObj::CreateObject<ICropHypothesis>(u"Image.CropHypothesis");
}

// The hypothesis numbers its corners clockwise from the top left, while the remover takes them by
// name; a mix-up of the numbers here would turn or mirror the cut page.
BObj::CPtr<IRemovePerspectiveDistortion> createPerspectiveRemover(const ICropHypothesis& page)
{
    const BObj::CPtr<IRemovePerspectiveDistortion> remover =
        BObj::CreateObject<IRemovePerspectiveDistortion>(u"Image.RemovePerspectiveDistortion");
    remover->SetBottomLeft(page.GetCorner(3));
    remover->SetBottomRight(page.GetCorner(2));
    remover->SetTopLeft(page.GetCorner(0));
    remover->SetTopRight(page.GetCorner(1));
    remover->SetAspectRatio(PageAspectRatio);
    return remover;
}

// The image the removers work on: a black-and-white source becomes gray.
BObj::CPtr<IImage> workingSource(IImage* image)
{
    if(image->GetKind() == IK_BlackWhite) {
        return ConvertImageToGray(image);
    }
    return BObj::CPtr<IImage>(image);
}

// Back to black and white when the source was.
BObj::CPtr<IImage> toSourceKind(const BObj::CPtr<IImage>& cut, const IImage& source)
{
    // The kind is taken from the caller's image and not from the cut, because the cut of a
    // black-and-white image is gray by now.
    if(source.GetKind() != IK_BlackWhite) {
        return cut;
    }
    BObj::CPtr<IImage> result;
    ConvertToRLEImage(result, cut.Ptr(), BlackWhiteThreshold, nullptr);
    return result;
}

BObj::CPtr<IImage> cutWith(IRemovePerspectiveDistortion& remover, IImage* image,
    ICompoundCoordinatesConverter* converter)
{
    const BObj::CPtr<IImage> source = workingSource(image);
    BObj::CPtr<IImage> cut;
    remover.RemovePerspective(cut, source.Ptr(), converter);
    return toSourceKind(cut, *image);
}

struct CSpreadPage {
    BObj::CPtr<IRemovePerspectiveDistortion> Remover;
    BObj::CSize Size;
};

// The source here is the working one, already gray if it was black and white, hence the two
// accepted kinds. The canvas is one page wide and two pages high: pages of 600 x 426 need 600 x
// 852.
BObj::CPtr<IImage> createSpreadCanvas(IImageServices& services, IImage& source, const BObj::CSize& pageSize)
{
    const int kind = source.GetKind();
    BObjAssert(kind == IK_Gray || kind == IK_Color);
    BObj::CPtr<IImage> canvas;
    services.CreateBlankImage(canvas, pageSize.cx, 2 * pageSize.cy, GetImageResolution(*source.GetInfo()),
        kind == IK_Color);
    return canvas;
}

// Both pages at the common size (the wider width, the mean of the heights
// at that width), page 0 above page 1.
BObj::CPtr<IImage> cutBothPages(const CSpreadPage& page0, const CSpreadPage& page1, IImage* image,
    ICompoundCoordinatesConverter* converter)
{
    const BObj::CSize& size0 = page0.Size;
    const BObj::CSize& size1 = page1.Size;
    const int commonWidth = std::max(size0.cx, size1.cx);
    // Each height is first scaled to the common width. Pages of 600 x 420 and 500 x 360 get the
    // width 600 and the heights 420 and 432, so the common height is 426. The cast keeps the
    // divisions from dropping fractions.
    const int commonHeight = Zentrope::Round(
        (static_cast<double>(size0.cy) * commonWidth / size0.cx + static_cast<double>(size1.cy) * commonWidth / size1.cx) /
        2);
    // Very flat pages could round to height 0, so at least one row is kept.
    const BObj::CSize pageSize(commonWidth, std::max(commonHeight, 1));
    const BObj::CPtr<IImage> source = workingSource(image);
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    const BObj::CPtr<IImage> canvas = createSpreadCanvas(*services, *source, pageSize);
    BObj::CArray<BObj::CPtr<ICoordinatesConverter>> pageConverters;
    const CSpreadPage* pages[2] = {&page0, &page1};
    for(int i = 0; i < 2; ++i) {
        IRemovePerspectiveDistortion& remover = *pages[i]->Remover;
        // The size must be set before the removal, otherwise the page would come out at its own
        // size and not fill its half of the canvas.
        remover.SetOutputSize(pageSize);
        const BObj::CPtr<ICompoundCoordinatesConverter> pageConverter = CreateCompoundCoordinatesConverter();
        BObj::CPtr<IImage> pageImage;
        remover.RemovePerspective(pageImage, source.Ptr(), pageConverter.Ptr());
        services->PasteImage(*pageImage, *canvas, BObj::CPoint(0, i * pageSize.cy), 0);
        pageConverters.Add(BObj::CPtr<ICoordinatesConverter>(pageConverter.Ptr()));
    }
    // A point of the spread may lie on either page, so the caller's converter gets one combined
    // step instead of two page steps in a row. The page converters are in stacking order, top page
    // first.
    if(converter != nullptr) {
        const BObj::CPtr<ICoordinatesConverter> stacked(
            new IDReader::CStackedPagesConverter(pageConverters, IDReader::GetImageSize(*source), pageSize));
        converter->AppendStep(stacked.Ptr());
    }
    return toSourceKind(canvas, *image);
}

} // namespace

CPassportCropHypothesis::CPassportCropHypothesis()
{
    // Both slots are filled from the start because the rotation and the relabelling go through
    // pages 0 and 1 and need an object in each.
    pages.Add(createCropHypothesis());
    pages.Add(createCropHypothesis());
}

// Gives access to a page that must exist. SetPageCrop with null empties a slot, and the corner
// methods and CutPage then fail here, while CutSpread skips the slot and GetPageCrop returns null.
ICropHypothesis& CPassportCropHypothesis::page(int pageIndex) const
{
    BObjAssert(pageIndex >= 0 && pageIndex < pages.Size());
    BObjAssert(pages[pageIndex] != nullptr);
    return *pages[pageIndex];
}

BObj::CPtr<IImage> CPassportCropHypothesis::CutSpread(IImage* image, ICompoundCoordinatesConverter* converter) const
{
    BObjAssert(image != nullptr);
    const BObj::CSize sourceSize = IDReader::GetImageSize(*image);
    BObj::CArray<CSpreadPage> cut;
    // Loading from an archive can leave another number of pages than two, so the loop is bounded
    // by both.
    for(int i = 0; i < std::min(2, pages.Size()); ++i) {
        // The negated comparison also rejects a confidence that is not a number.
        if(pages[i] == nullptr || !(pages[i]->GetConfidence() > 0.0)) {
            continue;
        }
        const BObj::CPtr<IRemovePerspectiveDistortion> remover = createPerspectiveRemover(*pages[i]);
        const BObj::CPtr<IPageGeometry> geometry = remover->GetPageGeometry(sourceSize);
        if(geometry != nullptr) {
            cut.Add(CSpreadPage{remover, geometry->GetOutputSize()});
        }
    }
    // Without a usable page the caller gets the source image itself, not a copy, and the converter
    // is left untouched.
    if(cut.Size() == 0) {
        return BObj::CPtr<IImage>(image);
    }
    // A lone page keeps its own output size, and no blank half is added for the other one.
    if(cut.Size() == 1) {
        return cutWith(*cut[0].Remover, image, converter);
    }
    return cutBothPages(cut[0], cut[1], image, converter);
}

BObj::CPtr<IImage> CPassportCropHypothesis::CutPage(IImage* image, int pageIndex,
    ICompoundCoordinatesConverter* converter) const
{
    BObjAssert(image != nullptr);
    // Unlike CutSpread, this cuts the page whatever its confidence.
    const BObj::CPtr<IRemovePerspectiveDistortion> remover = createPerspectiveRemover(page(pageIndex));
    return cutWith(*remover, image, converter);
}

BObj::CPtr<const ICropHypothesis> CPassportCropHypothesis::GetPageCrop(int pageIndex) const
{
    BObjAssert(pageIndex >= 0 && pageIndex < pages.Size());
    return BObj::CPtr<const ICropHypothesis>(pages[pageIndex].Ptr());
}

BObj::CPtr<ICropHypothesis> CPassportCropHypothesis::GetPageCrop(int pageIndex)
{
    BObjAssert(pageIndex >= 0 && pageIndex < pages.Size());
    return pages[pageIndex];
}

void CPassportCropHypothesis::SetPageCrop(int pageIndex, const ICropHypothesis* hypothesis)
{
    BObjAssert(pageIndex >= 0 && pageIndex < pages.Size());
    pages[pageIndex] =
        hypothesis == nullptr ? nullptr : BObj::CheckedCast<ICropHypothesis>(BObj::DuplicateObject(*hypothesis));
}

void CPassportCropHypothesis::ConvertPageCrop(const ICoordinatesConverter* converter, int pageIndex)
{
    BObjAssert(converter != nullptr);
    ICropHypothesis& target = page(pageIndex);
    for(int c = 0; c < 4; ++c) {
        BObj::CPoint corner = target.GetCorner(c);
        converter->ConvertPointBack(&corner, false);
        target.SetCorner(c, corner);
    }
}

// Turns the corners clockwise with the map, n quarter turns; n of 0 or less changes nothing. On a
// 100 x 50 map the corner (10, 20) goes to (30, 10) and after a second turn to (90, 30). The
// corner numbers stay with their points, so corner 0 need not be the top left afterwards;
// ShiftCornerLabels changes the numbering.
void CPassportCropHypothesis::RotateQuarterTurns(const BObj::CSize& mapSize, int n)
{
    BObj::CSize size = mapSize;
    for(int turn = 0; turn < n; ++turn) {
        for(int i = 0; i < 2; ++i) {
            ICropHypothesis& target = page(i);
            for(int c = 0; c < 4; ++c) {
                const BObj::CPoint corner = target.GetCorner(c);
                target.SetCorner(c, BObj::CPoint(size.cy - corner.y, corner.x));
            }
        }
        // The turned map has its sides swapped, and the next turn has to be measured on it.
        size = BObj::CSize(size.cy, size.cx);
    }
}

// Corners are rounded to whole pixels on each call, so several scalings in a row can drift from a
// single one by the product of the factors. Every page slot must be filled.
void CPassportCropHypothesis::ScaleCorners(double sx, double sy)
{
    for(int i = 0; i < pages.Size(); ++i) {
        ICropHypothesis& target = page(i);
        for(int c = 0; c < 4; ++c) {
            const BObj::CPoint corner = target.GetCorner(c);
            target.SetCorner(c, BObj::CPoint(Zentrope::Round(corner.x * sx), Zentrope::Round(corner.y * sy)));
        }
    }
}

// Renumbers the corners without moving the quadrilateral: each shift gives corner 0 the place of
// the old corner 3, which is the top left after one clockwise quarter turn of an upright page.
// Four shifts restore the numbering, so n = 5 acts like 1; a negative n does nothing.
void CPassportCropHypothesis::ShiftCornerLabels(int n)
{
    for(int shift = 0; shift < n % 4; ++shift) {
        for(int i = 0; i < 2; ++i) {
            ICropHypothesis& target = page(i);
            // All four corners are copied first, since writing corner 0 would otherwise overwrite
            // the value that corner 1 takes.
            BObj::CPoint old[4];
            for(int c = 0; c < 4; ++c) {
                old[c] = target.GetCorner(c);
            }
            for(int c = 0; c < 4; ++c) {
                target.SetCorner(c, old[(c + 3) % 4]);
            }
        }
    }
}

// The stored order is the version, the page count, then the pages, and loading has to read it in
// the same order.
void CPassportCropHypothesis::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << pages.Size();
        for(int i = 0; i < pages.Size(); ++i) {
            archive.WriteObject(pages[i].Ptr());
        }
        return;
    }
    int count = 0;
    archive >> count;
    // Every stored page takes at least its null marker.
    archive.CheckStoredCount(count, 1);
    // Pages are collected aside and replace the current ones only after the last was read, so a
    // bad archive leaves the hypothesis unchanged.
    BObj::CArray<BObj::CPtr<ICropHypothesis>> loaded;
    for(int i = 0; i < count; ++i) {
        const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
        BObj::CPtr<ICropHypothesis> hypothesis(dynamic_cast<ICropHypothesis*>(object.Ptr()));
        // A null object is valid and stands for an empty slot; an object of another type means a
        // bad archive.
        if(object != nullptr && hypothesis == nullptr) {
            archive.GenerateBadArchive();
        }
        loaded.Add(hypothesis);
    }
    pages = std::move(loaded);
}

BOBJ_REGISTER_CLASS(CPassportCropHypothesis, u"Image.Analysis.PassportCropHypothesis");

} // namespace Image
