// "Image.MorphologicalFilter", "Image.GrayMorphologyTransformer" with their
// parameter objects, and "Image.BWImageTransposingTransformer".
#include "Converters.h"
#include "SettingChecks.h"
#include "TransformerSupport.h"
#include "image/Morphology.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>

namespace Image::Detail {

namespace {

bool sideAllowed(int side)
{
    return side >= 1 && side <= 255 && side % 2 == 1;
}

bool repetitionsAllowed(int repetitions)
{
    return repetitions >= 0 && repetitions <= 1000;
}

class CMorphologicalFilteringParams : public IMorphologicalFilteringParams {
public:
    int GetWidth() const override { return width; }
    void SetWidth(int value) override
    {
        CheckSetting(sideAllowed(value), u"Width", value, u"odd, 1 to 255");
        width = value;
    }
    int GetHeight() const override { return height; }
    void SetHeight(int value) override
    {
        CheckSetting(sideAllowed(value), u"Height", value, u"odd, 1 to 255");
        height = value;
    }
    int GetRepetitions() const override { return repetitions; }
    void SetRepetitions(int value) override
    {
        CheckSetting(repetitionsAllowed(value), u"Repetitions", value, u"0 to 1000");
        repetitions = value;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, width, sideAllowed);
        SerializeSetting(archive, height, sideAllowed);
        SerializeSetting(archive, repetitions, repetitionsAllowed);
    }

private:
    int width = 3;
    int height = 3;
    int repetitions = 1;
};

// Ink is what dilation spreads: black of a mask and darkness as held; colour
// pixels hold brightness.
cv::Mat inkOf(const cv::Mat& pixels, int kind)
{
    return kind == IK_Color ? cv::Mat(255 - pixels) : pixels;
}

class CMorphologicalFilter : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        const IMorphologicalFilteringParams* filtering = ParamsAs<IMorphologicalFilteringParams>(params, true);
        cv::Mat ink = inkOf(ReadPixels(*source), info.Kind);
        if(filtering->GetRepetitions() > 0) {
            const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT,
                cv::Size(filtering->GetWidth(), filtering->GetHeight()));
            cv::Mat closed;
            cv::morphologyEx(ink, closed, cv::MORPH_CLOSE, element, cv::Point(-1, -1), filtering->GetRepetitions());
            ink = closed;
        }
        FinishUnmoved(result, inkOf(ink, info.Kind), info.Kind, info, callback);
    }
};

bool operationAllowed(int operation)
{
    return operation >= IGrayMorphologyParams::O_Opening && operation <= IGrayMorphologyParams::O_Dilation;
}

bool radiusAllowed(int radius)
{
    return radius >= 0 && radius <= 100;
}

bool shapeAllowed(int shape)
{
    return shape >= IGrayMorphologyParams::S_Square && shape <= IGrayMorphologyParams::S_Disc;
}

class CGrayMorphologyParams : public IGrayMorphologyParams {
public:
    int GetOperation() const override { return operation; }
    void SetOperation(int value) override
    {
        CheckSetting(operationAllowed(value), u"Operation", value, u"0 to 3");
        operation = value;
    }
    int GetRadius() const override { return radius; }
    void SetRadius(int value) override
    {
        CheckSetting(radiusAllowed(value), u"Radius", value, u"0 to 100");
        radius = value;
    }
    int GetShape() const override { return shape; }
    void SetShape(int value) override
    {
        CheckSetting(shapeAllowed(value), u"Shape", value, u"0 to 2");
        shape = value;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        SerializeSetting(archive, operation, operationAllowed);
        SerializeSetting(archive, radius, radiusAllowed);
        SerializeSetting(archive, shape, shapeAllowed);
    }

private:
    int operation = O_Closing;
    int radius = 1;
    int shape = S_Square;
};

class CGrayMorphologyTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* params, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireKind(info, IK_Gray);
        const IGrayMorphologyParams* morphology = ParamsAs<IGrayMorphologyParams>(params, true);
        cv::Mat pixels = ReadPixels(*source);
        const int radius = morphology->GetRadius();
        if(radius > 0) {
            static const int shapes[] = {cv::MORPH_RECT, cv::MORPH_CROSS, cv::MORPH_ELLIPSE};
            static const int operations[] = {cv::MORPH_OPEN, cv::MORPH_CLOSE, cv::MORPH_ERODE, cv::MORPH_DILATE};
            const cv::Mat element = cv::getStructuringElement(shapes[morphology->GetShape()],
                cv::Size(2 * radius + 1, 2 * radius + 1));
            cv::Mat changed;
            cv::morphologyEx(pixels, changed, operations[morphology->GetOperation()], element);
            pixels = changed;
        }
        FinishUnmoved(result, pixels, IK_Gray, info, callback);
    }
};

class CBWImageTransposingTransformer : public CTransformer {
protected:
    void Run(BObj::CPtr<IImage>& result, IImage* source, BObj::IObject* /*params*/, BObj::IObject* callback) override
    {
        const CSourceInfo info = Describe(source);
        RequireKind(info, IK_BlackWhite);
        cv::Mat transposed;
        cv::transpose(ReadPixels(*source), transposed);
        const BObj::CSize size(info.Size.cy, info.Size.cx);
        Finish(result, MakeImage(transposed, IK_BlackWhite, info.YResolution, info.XResolution), callback,
            CreateMatrixConverter(info.Size, size, CMatrix3{{0, 1, 0, 1, 0, 0, 0, 0, 1}}));
    }
};

} // namespace

BOBJ_REGISTER_CLASS(CMorphologicalFilteringParams, u"Image.MorphologicalFilteringParams");
BOBJ_REGISTER_CLASS(CMorphologicalFilter, u"Image.MorphologicalFilter");
BOBJ_REGISTER_CLASS(CGrayMorphologyParams, u"Image.GrayMorphologyParams");
BOBJ_REGISTER_CLASS(CGrayMorphologyTransformer, u"Image.GrayMorphologyTransformer");
BOBJ_REGISTER_CLASS(CBWImageTransposingTransformer, u"Image.BWImageTransposingTransformer");

} // namespace Image::Detail
