// The tuning values the FAST text network carries as its storage's
// metaparameters ("Image.Analysis.FASTText.Metaparams").
#pragma once
#include "cnnservices/Storage.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* FASTTextMetaparamsClassName = u"Image.Analysis.FASTText.Metaparams";

struct CFASTTextMataparms : public virtual BObj::IObject {
    // The working image's width and height are multiples of it.
    int Stride = 32;
    // Least thickness, in pixels of the given image, of a text box that is kept.
    int MinBoxSize = 4;
    // Text height in working-image pixels the network works at (used rounded).
    double TextHeight = 11.0;
    // Fraction by which the network shrinks its text components.
    double ShrinkRatio = 0.3;

    // Version 0: Stride, MinBoxSize (4-byte integers), TextHeight, ShrinkRatio
    // (doubles). Loading refuses values the detector cannot work with: a
    // stride or a rounded text height outside 1 .. VexML::MaxStoredSide, a
    // shrink ratio outside [0, 1).
    void Serialize(BObj::CArchive& archive) override;
};

// The storage's metaparameters; a null storage or metaparameters of another
// class are internal errors. The object belongs to the storage.
const CFASTTextMataparms& GetFASTTextMetaparams(const Cnn::IStorage* storage);

// TextHeight rounded half away from zero.
int RoundedTextHeight(const CFASTTextMataparms& metaparams);

} // namespace Image
