/*
 * Picks the two-dimensional FFT implementation for a given size and flags, and reports the init
 * status that the library-backed transforms check while being constructed.
 */
#include "math/FFT.h"
#include "math/FFTLibraryTwoDimensional.h"
#include "math/FFTTwoDimensional.h"
#include "brioobj/Factory.h"
#include "image/Services.h"

namespace Image {

const BObj::CError ERR_IMAGE_MATH_IPP_NOT_INITIALIZED("ERR_IMAGE_MATH_IPP_NOT_INITIALIZED");
const BObj::CError ERR_IMAGE_MATH_IPP_INTERNAL_ERROR("ERR_IMAGE_MATH_IPP_INTERNAL_ERROR");

BObj::CPtr<IFFTTwoDim<float>> CreateTwoDimensionalFFT(int width, int height, int flags)
{
    if((flags & FFT2D_UseLibraryBackend) == 0) {
        return BObj::CPtr<IFFTTwoDim<float>>(new CFFTTwoDimensional<float>(width, height));
    }
    // Must agree with the asserts in both constructors: 256 by 256 goes here, 256 by 100 below.
    if(width >= 1 && height >= 1 && FFTDetail::IsPowerOfTwo(width) && FFTDetail::IsPowerOfTwo(height)) {
        return BObj::CPtr<IFFTTwoDim<float>>(new CFFTTwoDimensionalViaIPP(width, height));
    }
    return BObj::CPtr<IFFTTwoDim<float>>(new CDFTTwoDimensionalViaIPP(width, height));
}

// A negative result makes the library-backed constructors raise
// ERR_IMAGE_MATH_IPP_NOT_INITIALIZED.
int GetIppInitStatus()
{
    const BObj::CPtr<IIppInit> init = BObj::CreateObject<IIppInit>(u"Image.IppInit");
    return init->GetInitStatus();
}

} // namespace Image
