// The image transformers and "Image.Blending". Each makes a new image and,
// given a compound coordinates converter, appends its step from the source
// to the result. Pixel work is done by OpenCV.
#include "Converters.h"
#include "RunOps.h"
#include "TransformerSupport.h"
#include "image/Algorithm.h"
#include "image/Binarization.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>

namespace Image::Detail {

namespace {

// The matrix in pixel-index coordinates of a matrix in continuous
// coordinates (pixel centres at half values).
cv::Mat indexMatrix(const CMatrix3& continuous)
{
    // Pixel i has its centre at i + 0.5, so an index is shifted into continuous coordinates,
    // mapped, and shifted back; the rightmost matrix acts first. With x' = 10 - x, index 0 becomes
    // 0.5, then 9.5, then index 9. Without the shifts the same matrix would give 10, one pixel
    // outside.
    const CMatrix3 m = CMatrix3::Shift(-0.5, -0.5) * continuous * CMatrix3::Shift(0.5, 0.5);
    // The cv::Mat only wraps the memory of the local m, which ends with this call, so the clone is
    // what may be returned. The const_cast does no harm because the wrapper is only read.
    return cv::Mat(3, 3, CV_64F, const_cast<double*>(m.m)).clone();
}

// White in the pixel form of the kind.
cv::Scalar whiteOf(int kind)
{
    // Gray and black-and-white pixels hold darkness, not brightness, so their white is 0 and their
    // black 255.
    return kind == IK_Color ? cv::Scalar(255, 255, 255) : cv::Scalar(0);
}

// Expects the matrix from source to result. No WARP_INVERSE_MAP is passed, so OpenCV inverts the
// matrix itself and looks up a source position for each result pixel; positions outside the source
// take the fill. Black-and-white ignores the requested interpolation, since mixing neighbours
// would put values between 0 and 255 into a mask.
cv::Mat warp(const cv::Mat& pixels, int kind, const CMatrix3& continuous, const BObj::CSize& size,
    const cv::Scalar& fill, int interpolation)
{
    cv::Mat result;
    const cv::Mat m = indexMatrix(continuous);
    cv::warpPerspective(pixels, result, m, cv::Size(size.cx, size.cy),
        kind == IK_BlackWhite ? cv::INTER_NEAREST : interpolation, cv::BORDER_CONSTANT, fill);
    return result;
}

class CStretchTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IStretchParams* stretch = ParamsAs<IStretchParams>(params, true);
        BObj::CSize size = stretch->GetNewSize();
        // An explicit size counts only when both sides are at least 1. A size of 300 x 0 is
        // dropped as a whole and the factor decides both sides.
        if(size.cx < 1 || size.cy < 1) {
            const double factor = stretch->GetFactor();
            // A strong reduction may round to nothing: 3 pixels at factor 0.1 give 0.3, which
            // rounds to 0 and is raised to 1.
            size = BObj::CSize(std::max(1, static_cast<int>(std::lround(info.Size.cx * factor))),
                std::max(1, static_cast<int>(std::lround(info.Size.cy * factor))));
        }
        // A resolution of 0 in the parameters means "derive it": it changes in proportion to the
        // pixels, so the physical size stays the same. 1000 pixels at 300 stretched to 500 pixels
        // come out at 150. The axes are derived separately, as they may be stretched differently.
        const int xResolution = stretch->GetHorizontalResolution() != 0 ? stretch->GetHorizontalResolution()
            : static_cast<int>(std::lround(static_cast<double>(info.XResolution) * size.cx / info.Size.cx));
        const int yResolution = stretch->GetVerticalResolution() != 0 ? stretch->GetVerticalResolution()
            : static_cast<int>(std::lround(static_cast<double>(info.YResolution) * size.cy / info.Size.cy));
        const cv::Mat pixels = ReadPixels(*source);
        // Black-and-white stays with nearest neighbour whatever the mode, so that the stretched
        // mask keeps to its two values.
        int interpolation = cv::INTER_NEAREST;
        if(info.Kind != IK_BlackWhite) {
            switch(stretch->GetMode()) {
                case 0:
                    // Mode 0 compares pixel counts, not sides: 1000 x 100 to 200 x 400 is 80000
                    // against 100000, so area averaging is used although the height grows.
                    interpolation = size.cx * size.cy < info.Size.cx * info.Size.cy ? cv::INTER_AREA : cv::INTER_LINEAR;
                    break;
                case 1: interpolation = cv::INTER_NEAREST; break;
                case 2: interpolation = cv::INTER_LINEAR; break;
                default: interpolation = cv::INTER_CUBIC; break;
            }
        }
        cv::Mat stretched;
        cv::resize(pixels, stretched, cv::Size(size.cx, size.cy), 0, 0, interpolation);
        Finish(result, MakeImage(stretched, info.Kind, xResolution, yResolution), callback,
            CreateScaleConverter(info.Size, size));
    }
};

// Brings pixels to one channel of darkness. Gray and black-and-white are in that form already and
// are returned as they are, sharing their buffer with the argument. For colour, mode 1 is the
// plain mean of the channels and any other mode is weighted luminance: pure blue has darkness 170
// by the first and 226 by the second.
cv::Mat grayOf(const cv::Mat& pixels, int kind, int mode)
{
    if(kind != IK_Color) {
        return pixels;
    }
    cv::Mat gray;
    if(mode == 1) {
        cv::Mat sum;
        // The 1 x 3 matrix folds the three channels of a pixel into one.
        cv::transform(pixels, sum, cv::Matx13f(1.0f / 3, 1.0f / 3, 1.0f / 3));
        sum.convertTo(gray, CV_8U);
    } else {
        cv::cvtColor(pixels, gray, cv::COLOR_BGR2GRAY);
    }
    // OpenCV's gray is brightness, so it is turned into darkness here; white 255 becomes 0.
    return 255 - gray;
}

class CColorityConversionToGrayTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IColorityConversionParams* conversion = ParamsAs<IColorityConversionParams>(params, false);
        // The parameters are optional, and without them mode 0 applies. The 0 and 255 of a
        // black-and-white source pass through as valid gray levels.
        const cv::Mat gray = grayOf(ReadPixels(*source), info.Kind, conversion != nullptr ? conversion->GetMode() : 0);
        FinishUnmoved(result, gray, IK_Gray, info, callback);
    }
};

class CColorityConversionToRGBTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* /*params*/, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        cv::Mat pixels = ReadPixels(*source);
        if(info.Kind != IK_Color) {
            // Darkness goes back to brightness before it is copied into the three channels;
            // otherwise the colour image would be a negative. A colour source skips this and keeps
            // its pixels.
            cv::Mat brightness = 255 - pixels;
            cv::cvtColor(brightness, pixels, cv::COLOR_GRAY2BGR);
        }
        FinishUnmoved(result, pixels, IK_Color, info, callback);
    }
};

class CColorityConversionToRLETransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IColorityConversionParams* conversion = ParamsAs<IColorityConversionParams>(params, false);
        cv::Mat mask = ReadPixels(*source);
        // A source that is already black-and-white is passed on as it is, and neither mode nor
        // threshold is looked at.
        if(info.Kind != IK_BlackWhite) {
            const cv::Mat gray = grayOf(mask, info.Kind, conversion != nullptr ? conversion->GetMode() : 0);
            const int threshold = conversion != nullptr ? conversion->GetThreshold() : 128;
            // The threshold is on darkness and the comparison is strict: with the default 128,
            // darkness 128 becomes white (0) and 129 becomes black (255).
            cv::threshold(gray, mask, threshold, 255, cv::THRESH_BINARY);
        }
        FinishUnmoved(result, mask, IK_BlackWhite, info, callback);
    }
};

class CInversionTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IInversionParams* inversion = ParamsAs<IInversionParams>(params, false);
        cv::Mat pixels = ReadPixels(*source);
        // The whole image is inverted unless the parameters are present and GetArea reports an
        // area.
        cv::Rect area(0, 0, info.Size.cx, info.Size.cy);
        BObj::CRect given;
        if(inversion != nullptr && inversion->GetArea(given)) {
            // An area reaching over the edge is clipped, not refused: one 40 wide starting at 80
            // in an image 100 wide inverts 20 columns. When nothing remains, the pixels go out
            // unchanged.
            area &= cv::Rect(given.left, given.top, given.Width(), given.Height());
        }
        if(!area.empty()) {
            // The part is a view into the same buffer, so inverting it in place changes the
            // matching region of pixels.
            cv::Mat part = pixels(area);
            cv::bitwise_not(part, part);
        }
        FinishUnmoved(result, pixels, info.Kind, info, callback);
    }
};

// Gray to black-and-white at the threshold that best splits the darkness
// histogram in two (Otsu): the darker part becomes black. As a threshold
// source it answers that same level at every point of its image.
class CFastBinarizer : public CTransformer, public IBinarizationFast {
public:
    // Keeps only the level and the size, not the image, so GetThreshold needs no pixels later.
    // Must come before GetThreshold.
    void SetImage(IImage* image) override
    {
        const CSourceInfo info = Describe(image);
        RequireKind(info, IK_Gray);
        // SetImage, like CImageBlending::Blend, does its pixel work outside Run and therefore
        // wraps it in GuardPixelWork itself.
        GuardPixelWork([&] {
            cv::Mat unused;
            // With THRESH_OTSU the 0 passed as threshold is ignored and the return value is the
            // level that was found. Only that is wanted, so the thresholded picture is thrown
            // away. The level is a darkness, as the pixels are.
            imageThreshold = static_cast<int>(cv::threshold(ReadPixels(*image), unused, 0, 255,
                cv::THRESH_BINARY | cv::THRESH_OTSU));
        });
        imageSize = info.Size;
    }
    int GetThreshold(int x, int y) const override
    {
        // The level is still -1 until SetImage has found one. The right and bottom bounds are
        // exclusive: in an image 100 wide, x may be 0 to 99.
        if(imageThreshold < 0 || x < 0 || y < 0 || x >= imageSize.cx || y >= imageSize.cy) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        return imageThreshold;
    }

protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* /*params*/, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        cv::Mat mask = ReadPixels(*source);
        // Independent of SetImage: the level is found afresh for this source, and imageThreshold
        // is neither read nor changed. Colour is first reduced to darkness by luminance.
        if(info.Kind != IK_BlackWhite) {
            const cv::Mat gray = grayOf(mask, info.Kind, 0);
            cv::threshold(gray, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        }
        FinishUnmoved(result, mask, IK_BlackWhite, info, callback);
    }

private:
    int imageThreshold = -1;
    BObj::CSize imageSize;
};

class CCutRectTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const BObj::CRect rect = ParamsAs<ICutRectParams>(params, true)->GetRect();
        // Unlike the inversion area, the rectangle is not clipped: an empty one, or one reaching
        // past the image by a single pixel, is an internal error.
        if(rect.IsRectEmpty() || !BObj::CRect(0, 0, info.Size.cx, info.Size.cy).IncludesRect(rect)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        const cv::Mat pixels = ReadPixels(*source);
        // The region is only a view into the larger buffer; the clone gives the cut its own
        // compact pixels.
        const cv::Mat part = pixels(cv::Rect(rect.left, rect.top, rect.Width(), rect.Height())).clone();
        // The cut's corner becomes the origin: with left = 30, x = 45 in the source is 15 in the
        // result. Nothing is scaled, so the resolutions stay.
        Finish(result, MakeImage(part, info.Kind, info.XResolution, info.YResolution), callback,
            CreateMatrixConverter(info.Size, rect.Size(), CMatrix3::Shift(-rect.left, -rect.top)));
    }
};

class CRotationalImageTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IImageRotationParams* rotation = ParamsAs<IImageRotationParams>(params, true);
        const BObj::rational angle = rotation->GetAngle();
        const double w = info.Size.cx;
        const double h = info.Size.cy;
        const cv::Mat pixels = ReadPixels(*source);
        cv::Mat turned;
        CMatrix3 m;
        BObj::CSize size = info.Size;
        int xResolution = info.XResolution;
        int yResolution = info.YResolution;
        // Whole quarter turns only move pixels, so they are done exactly, without interpolation or
        // fill.
        if(angle.Denominator() == 1 && angle.Numerator() % 90 == 0) {
            // The remainder of a negative number is negative in C++, hence the + 4 and second % 4:
            // -90 gives -1, then 3, a clockwise quarter; 450 gives 5, then 1.
            const int quarters = ((angle.Numerator() / 90) % 4 + 4) % 4;
            switch(quarters) {
                case 0:
                    turned = pixels.clone();
                    break;
                case 1:
                    cv::rotate(pixels, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
                    // x' = y and y' = w - x: the top right corner (w, 0) arrives at (0, 0).
                    m = CMatrix3{{0, 1, 0, -1, 0, w, 0, 0, 1}};
                    break;
                case 2:
                    cv::rotate(pixels, turned, cv::ROTATE_180);
                    m = CMatrix3{{-1, 0, w, 0, -1, h, 0, 0, 1}};
                    break;
                default:
                    cv::rotate(pixels, turned, cv::ROTATE_90_CLOCKWISE);
                    // x' = h - y and y' = x: the bottom left corner (0, h) arrives at (0, 0).
                    m = CMatrix3{{0, -1, h, 1, 0, 0, 0, 0, 1}};
                    break;
            }
            // After an odd number of quarters the axes have changed places, so the resolutions
            // must be swapped together with the sides.
            if(quarters % 2 == 1) {
                size = BObj::CSize(info.Size.cy, info.Size.cx);
                std::swap(xResolution, yResolution);
            }
        } else {
            const double radians = angle.ToDouble() * M_PI / 180.0;
            const double c = std::cos(radians);
            const double s = std::sin(radians);
            // The size of the box around the turned page: 100 x 50 at 30 degrees needs 111.6 x
            // 93.3, so 112 x 94. The small subtraction keeps floating-point noise just above a
            // whole number from adding an empty row or column.
            size = BObj::CSize(std::max(1, static_cast<int>(std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-9))),
                std::max(1, static_cast<int>(std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-9))));
            // Turns about the centre (counterclockwise on the screen) and
            // centres the result.
            m = CMatrix3::Shift(size.cx / 2.0, size.cy / 2.0) * CMatrix3{{c, s, 0, -s, c, 0, 0, 0, 1}}
                * CMatrix3::Shift(-w / 2.0, -h / 2.0);
            // Preset to white before the parameters are asked for the fill colour. The order blue,
            // green, red is that of the colour pixels.
            BYTE blue = 255;
            BYTE green = 255;
            BYTE red = 255;
            rotation->GetFillColor(blue, green, red);
            cv::Scalar fill(blue, green, red);
            if(info.Kind != IK_Color) {
                // The fill has to be in the source's pixel form, so it is converted with the same
                // luminance weights as mode 0 of grayOf. Pure red has luminance 76.2 and darkness
                // 178.8: 179 in a gray image, 255 (black) in a black-and-white one.
                const double luminance = 0.114 * blue + 0.587 * green + 0.299 * red;
                const double darkness = 255.0 - luminance;
                fill = cv::Scalar(info.Kind == IK_Gray ? std::round(darkness) : (darkness >= 128 ? 255 : 0));
            }
            turned = warp(pixels, info.Kind, m, size, fill, cv::INTER_LINEAR);
        }
        // The converter gets the same continuous matrix the pixels were moved by, so coordinates
        // and picture agree; the half-pixel shift belongs to warp alone.
        Finish(result, MakeImage(turned, info.Kind, xResolution, yResolution), callback,
            CreateMatrixConverter(info.Size, size, m));
    }
};

class CMirrorTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IMirrorParams* mirror = ParamsAs<IMirrorParams>(params, false);
        // Without parameters the image is mirrored left to right.
        const int direction = mirror != nullptr ? mirror->GetDirection() : 0;
        const double w = info.Size.cx;
        const double h = info.Size.cy;
        cv::Mat flipped;
        CMatrix3 m;
        switch(direction) {
            case 0:
                // The last argument of cv::flip picks the axis: 1 swaps left and right, 0 top and
                // bottom, a negative value both.
                cv::flip(ReadPixels(*source), flipped, 1);
                // x' = w - x in continuous coordinates: with w = 10 the first pixel's centre 0.5
                // goes to 9.5, the centre of the last pixel.
                m = CMatrix3{{-1, 0, w, 0, 1, 0, 0, 0, 1}};
                break;
            case 1:
                cv::flip(ReadPixels(*source), flipped, 0);
                m = CMatrix3{{1, 0, 0, 0, -1, h, 0, 0, 1}};
                break;
            default:
                cv::flip(ReadPixels(*source), flipped, -1);
                m = CMatrix3{{-1, 0, w, 0, -1, h, 0, 0, 1}};
                break;
        }
        Finish(result, MakeImage(flipped, info.Kind, info.XResolution, info.YResolution), callback,
            CreateMatrixConverter(info.Size, info.Size, m));
    }
};

class CProjectiveTransformation : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IProjectiveTransformationParams* projective = ParamsAs<IProjectiveTransformationParams>(params, true);
        // The output size comes from the parameters and is not fitted to the matrix: whatever is
        // mapped outside it is lost, and uncovered places become white.
        const BObj::CSize size = projective->GetOutputSize();
        if(size.cx < 1 || size.cy < 1) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CMatrix3 m;
        // Nine values, row by row, from source to result in continuous coordinates; warp makes the
        // index form itself.
        projective->GetMatrix(m.m);
        // The converter also checks that the matrix can be inverted.
        const BObj::CPtr<ICoordinatesConverter> step = CreateMatrixConverter(info.Size, size, m);
        const cv::Mat warped = warp(ReadPixels(*source), info.Kind, m, size, whiteOf(info.Kind), cv::INTER_LINEAR);
        Finish(result, MakeImage(warped, info.Kind, info.XResolution, info.YResolution), callback, step);
    }
};

class CGaussSmoothingTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireTone(info);
        const double sigma = ParamsAs<IGaussSmoothingParams>(params, true)->GetSigma();
        cv::Mat pixels = ReadPixels(*source);
        // A sigma of 0 or below means no smoothing, and the pixels go out unchanged. The test also
        // matters to OpenCV, which cannot derive a kernel size from a sigma of 0.
        if(sigma > 0) {
            cv::Mat smoothed;
            // The empty size lets OpenCV choose the kernel from sigma; for 8-bit pixels, sigma 2
            // gives 13 x 13. Replicating the border repeats the edge pixels, so no foreign tone
            // bleeds in from outside.
            cv::GaussianBlur(pixels, smoothed, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
            pixels = smoothed;
        }
        FinishUnmoved(result, pixels, info.Kind, info, callback);
    }
};

class CImageBlending : public IImageBlending {
public:
    void Blend(BObj::CPtr<IImage>& result, IImage* first, IImage* second, IImageBlendingParams* params) override
    {
        const CSourceInfo a = Describe(first);
        const CSourceInfo b = Describe(second);
        // Pixels are paired by position and channel, so kind and size must match. Black-and-white
        // is refused, as a weighted mean would leave its two values. Resolutions may differ; the
        // result takes those of the first image.
        if(params == nullptr || a.Kind != b.Kind || a.Kind == IK_BlackWhite || !(a.Size == b.Size)) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        const double weight = params->GetWeight();
        GuardPixelWork([&] {
            cv::Mat blended;
            // The weight is the first image's share: at 0.25, values 200 and 100 give 125. It is
            // not limited to 0 to 1 here; beyond that range the sums are cut off at the limits of
            // the pixel type.
            cv::addWeighted(ReadPixels(*first), weight, ReadPixels(*second), 1.0 - weight, 0.0, blended);
            result = MakeImage(blended, a.Kind, a.XResolution, a.YResolution);
        });
    }
};

} // namespace

// The classes are in an unnamed namespace, so other sources cannot name them and depend on these
// registered strings instead; changing a string breaks whoever asks for it.
BOBJ_REGISTER_CLASS(CStretchTransformer, u"Image.StretchTransformer");
BOBJ_REGISTER_CLASS(CColorityConversionToGrayTransformer, u"Image.ColorityConversionToGrayTransformer");
BOBJ_REGISTER_CLASS(CColorityConversionToRGBTransformer, u"Image.ColorityConversionToRGBTransformer");
BOBJ_REGISTER_CLASS(CColorityConversionToRLETransformer, u"Image.ColorityConversionToRLETransformer");
BOBJ_REGISTER_CLASS(CInversionTransformer, u"Image.InversionTransformer");
BOBJ_REGISTER_CLASS(CFastBinarizer, u"Image.FastBinarizer");
BOBJ_REGISTER_CLASS(CCutRectTransformer, u"Image.CutRectTransformer");
BOBJ_REGISTER_CLASS(CRotationalImageTransformer, u"Image.RotationalImageTransformer");
BOBJ_REGISTER_CLASS(CMirrorTransformer, u"Image.MirrorTransformer");
BOBJ_REGISTER_CLASS(CProjectiveTransformation, u"Image.ProjectiveTransformation");
BOBJ_REGISTER_CLASS(CGaussSmoothingTransformer, u"Image.GaussSmoothingTransformer");
BOBJ_REGISTER_CLASS(CImageBlending, u"Image.Blending");

} // namespace Image::Detail
