// The host's way to get a text detector ("Image.Analysis.TextDetectorBuilder"):
// set what is known of the images to come (their size, the height of their
// text), the detector kind and a mode, then Build. Each Build makes a new
// detector from the current settings, its working scale fixed for the image
// size given; the builder keeps no reference to it. The builder has no
// stored form.
#pragma once
#include "textdetect/TextDetector.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* TextDetectorBuilderClassName = u"Image.Analysis.TextDetectorBuilder";

// Detector kinds: 0 the CRAFT detector, every other value the FAST text detector.
inline constexpr int CRAFTDetectorKind = 0;
inline constexpr int FASTDetectorKind = 3;
// The mode that selects CRAFT preset B; every other mode gives preset A.
inline constexpr int CRAFTPresetBMode = 7;

class ITextDetectorBuilder : public virtual BObj::IObject {
public:
    // Text height in pixels of the images to come; default -1, not known (the
    // CRAFT detector takes values below 1, the FAST detector values below 0,
    // as not known; the FAST detector refuses 0).
    virtual void SetTextHeight(int height) = 0;
    // Default (0, 0): must be set before Build.
    virtual void SetImageSize(const BObj::CSize& size) = 0;
    // Default 11.
    virtual void SetMode(int mode) = 0;
    // Default 3 (FAST).
    virtual void SetDetectorKind(int kind) = 0;
    // Both sides of the image size are at least 1.
    virtual bool IsValid() const = 0;
    // The configured detector, owned by the caller; an invalid builder is an
    // internal error. Builds load the detector's network once to read its
    // metaparameters; the detectors' own errors pass through.
    virtual BObj::CPtr<ITextDetector> Build() const = 0;
};

} // namespace Image
