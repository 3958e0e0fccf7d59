#include "faces/FaceAlignment.h"
#include "features/ImageToGray.h"
#include "features/OpenCvHelper.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Registration.h"

namespace Image {

CStasmWrapper& CFaceAlignment::loadedWrapper()
{
    if(wrapper == nullptr) {
        const BObj::CPtr<CStasmWrapper> loaded(new CStasmWrapper);
        // A library that cannot initialise fails in its searches.
        loaded->Init(GetAnalysisPatternsManager()->GetHaarCascadesFolder());
        wrapper = loaded;
    }
    return *wrapper;
}

bool CFaceAlignment::Align(IImage* image, BObj::CArray<CFPoint>& landmarks)
{
    BObjAssert(image != nullptr);
    CStasmWrapper& library = loadedWrapper();
    // The library reads brightness, the image holds darkness.
    CCvHelperGrayImage gray;
    CreateCvHelperGrayImage(ConvertImageToGray(image).Ptr(), gray);
    library.OpenImage(gray.Pixels, gray.Record.width, gray.Record.height);
    return library.SearchAuto(landmarks);
}

BOBJ_REGISTER_CLASS(CFaceAlignment, FaceAlignmentClassName);

} // namespace Image
