// The cascade object classifier and the colour converter.
#include "CvConversions.h"
#include "cvhelper/Exports.h"
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <stdexcept>

namespace cvHelper::Detail {

namespace {

// Finds objects in a grey image with an OpenCV cascade, and converts three-byte pixels between
// colour spaces. The classifier keeps state: Load has to succeed before Detect, and Detect
// replaces the list that the count and rectangle getters read. The converter keeps none and writes
// straight into the caller's target buffer.
class CCascadeClassifier : public ICascadeClassifier {
public:
    ~CCascadeClassifier() override = default;

    bool Load(const char* path) override { return path != nullptr && classifier.load(path); }

    void Detect(const CGrayImage* image, const CCascadeDetectionParams* params) override
    {
        Require(params != nullptr, "cvHelper: the cascade needs its detection parameters");
        Require(!classifier.empty(), "cvHelper: Detect before a cascade was loaded");
        const cv::Mat pixels = WrapGrayImage(image);
        std::vector<cv::Rect> found;
        classifier.detectMultiScale(pixels, found, params->scaleFactor, params->minNeighbours, 0,
                                    cv::Size(params->minWidth, params->minHeight),
                                    cv::Size(params->maxWidth, params->maxHeight));
        // Replaced only once detection has returned, so an exception leaves the earlier rectangles
        // readable.
        objects = std::move(found);
    }

    int GetObjectsCount() const override { return static_cast<int>(objects.size()); }
    void GetObject(CRectangle* object, int index) const override
    {
        RequireIndex(index, objects.size());
        const cv::Rect& r = objects[static_cast<std::size_t>(index)];
        *object = CRectangle{r.x, r.y, r.width, r.height};
    }

private:
    cv::CascadeClassifier classifier;
    std::vector<cv::Rect> objects;
};

// The result is a view of the caller's pixels, not a copy, so the buffer must outlive it. No row
// step is given, so rows must be packed: 5 pixels take exactly 15 bytes.
cv::Mat WrapBuffer(const CImageBuffer* buffer)
{
    Require(buffer != nullptr && buffer->data != nullptr && buffer->width > 0 && buffer->height > 0 &&
                buffer->type == IBT_ThreeBytes,
            "cvHelper: an image buffer needs data, a positive size and three bytes a pixel");
    return cv::Mat(buffer->height, buffer->width, CV_8UC3, buffer->data);
}

class CCvColorConverter : public ICvColorConverter {
public:
    ~CCvColorConverter() override = default;

    void Convert(const CImageBuffer* source, CImageBuffer* target, int mode) override
    {
        const cv::Mat from = WrapBuffer(source);
        cv::Mat to = WrapBuffer(target);
        // With another size cvtColor would allocate new storage for its output, and the result
        // would never reach the caller's buffer.
        Require(from.size() == to.size(), "cvHelper: source and target must be of one size");
        cv::cvtColor(from, to, ConversionCode(mode));
        Require(to.data == target->data, "cvHelper: the conversion did not fill the target");
    }

private:
    static int ConversionCode(int mode)
    {
        switch(mode) {
        case 0:
            return cv::COLOR_RGB2Lab;
        case 4:
            // The FULL variant spreads hue over the whole byte instead of 0 to 179: 120 degrees is
            // stored as 85, not 60.
            return cv::COLOR_RGB2HSV_FULL;
        default:
            throw std::invalid_argument("cvHelper: unknown colour conversion mode");
        }
    }
};

} // namespace

} // namespace cvHelper::Detail

using namespace cvHelper;

ICascadeClassifier* CreateCvCascadeClassifier()
{
    return Detail::NewObject<Detail::CCascadeClassifier>();
}
void ReleaseCvCascadeClassifier(ICascadeClassifier* object)
{
    delete static_cast<Detail::CCascadeClassifier*>(object);
}
ICvColorConverter* CreateCvColorConverter()
{
    return Detail::NewObject<Detail::CCvColorConverter>();
}
// Takes only objects made by CreateCvColorConverter, since the cast is not checked.
void ReleaseCvColorConverter(ICvColorConverter* object)
{
    delete static_cast<Detail::CCvColorConverter*>(object);
}
