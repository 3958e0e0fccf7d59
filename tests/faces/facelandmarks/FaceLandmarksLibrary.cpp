// A face-landmark library of the tests' own, with the three entry points the
// face alignment calls. Its "face" is the bounding box of the dark pixels
// (brightness below 128) of the opened image, and its 77 landmarks lie on the
// ellipse inscribed in that box, landmark i at the angle 2 pi i / 77 from the
// right end, clockwise on the screen. Like a real landmark library it needs
// its data: initialisation succeeds only for a data folder that holds the
// frontal face cascade file, and nothing can be opened or searched before.
//
// Built once whole and once without each entry point (LANDMARKS_WITHOUT_INIT,
// _OPEN, _SEARCH), for the wrapper's missing-entry-point errors.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <vector>

#define LANDMARKS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[maybe_unused]] constexpr int LandmarksCount = 77;
[[maybe_unused]] constexpr int DarkBelow = 128;

struct CState {
    bool initialised = false;
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    int minimumWidth = 0;
    bool searched = true;
};

CState& state()
{
    static CState current;
    return current;
}

[[maybe_unused]] bool isFile(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The box of the dark pixels; false when there are none.
[[maybe_unused]] bool darkBox(const CState& s, int& left, int& top, int& right, int& bottom)
{
    left = s.width;
    top = s.height;
    right = -1;
    bottom = -1;
    for(int y = 0; y < s.height; ++y) {
        for(int x = 0; x < s.width; ++x) {
            if(s.pixels[static_cast<std::size_t>(y) * s.width + x] < DarkBelow) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right >= 0;
}

} // namespace

#ifndef LANDMARKS_WITHOUT_INIT
LANDMARKS_EXPORT int stasm_init(const char* dataFolder, int /*trace*/)
{
    state() = CState{};
    state().initialised =
        dataFolder != nullptr && isFile(std::string(dataFolder) + "/haarcascade_frontalface_alt2.xml");
    return state().initialised ? 1 : 0;
}
#endif

#ifndef LANDMARKS_WITHOUT_OPEN
LANDMARKS_EXPORT int stasm_open_image(const char* image, int width, int height, const char* /*imagePath*/,
                                      int /*multipleFaces*/, int minimumWidth)
{
    CState& s = state();
    s.pixels.clear();
    s.searched = true;
    if(!s.initialised || image == nullptr || width <= 0 || height <= 0) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(image);
    s.pixels.assign(bytes, bytes + static_cast<std::size_t>(width) * height);
    s.width = width;
    s.height = height;
    s.minimumWidth = minimumWidth;
    s.searched = false;
    return 1;
}
#endif

#ifndef LANDMARKS_WITHOUT_SEARCH
// One face per opened image: the search after it finds none.
LANDMARKS_EXPORT int stasm_search_auto(int* foundFace, float* landmarks)
{
    CState& s = state();
    *foundFace = 0;
    if(s.pixels.empty()) {
        return 0;
    }
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if(s.searched || !darkBox(s, left, top, right, bottom) || right - left + 1 < s.minimumWidth) {
        s.searched = true;
        return 1;
    }
    s.searched = true;
    const double cx = (left + right) / 2.0;
    const double cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    for(int i = 0; i < LandmarksCount; ++i) {
        const double angle = 2 * std::numbers::pi * i / LandmarksCount;
        landmarks[2 * i] = static_cast<float>(cx + rx * std::cos(angle));
        landmarks[2 * i + 1] = static_cast<float>(cy + ry * std::sin(angle));
    }
    *foundFace = 1;
    return 1;
}
#endif
