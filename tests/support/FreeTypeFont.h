// FreeType for the renderers of test pages and words: a face of a font file
// held for one rendering, and the DejaVu font files of the system's packages.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include <filesystem>
#include <stdexcept>
#include <string>

namespace TestSupport {

class CFreeTypeFace {
public:
    explicit CFreeTypeFace(const std::string& fontPath)
    {
        if(FT_Init_FreeType(&library) != 0) {
            throw std::runtime_error("FreeType cannot start");
        }
        if(FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
            FT_Done_FreeType(library);
            throw std::runtime_error("cannot open the font " + fontPath);
        }
    }
    ~CFreeTypeFace()
    {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    CFreeTypeFace(const CFreeTypeFace&) = delete;
    CFreeTypeFace& operator=(const CFreeTypeFace&) = delete;

    FT_Face Face() const { return face; }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The font file of the DejaVu sans family (its serif one when only that is
// installed), or an empty string when none is.
inline std::string FindDejaVuFont()
{
    for(const char* path :
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"}) {
        if(std::filesystem::exists(path)) {
            return path;
        }
    }
    return {};
}

} // namespace TestSupport
