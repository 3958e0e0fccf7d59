// Trains the letter classifier of the scene-text finder and writes it as
// "TextOnScenesConnectedComponents.icp": gradient-boosted trees over the
// level spread, mean level and stroke features of the candidate regions of
// words drawn with the DejaVu sans font (letters) and of blotches and boxes
// (not letters), from both candidate sources. The same inputs give the same
// file.
//   make_letter_classifier <file>
#include "LetterClassifierTraining.h"
#include "WordRenderer.h"
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if(argc != 2) {
        std::fprintf(stderr, "usage: make_letter_classifier <file>\n");
        return 2;
    }
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        std::fprintf(stderr, "make_letter_classifier: no DejaVu sans font installed (fonts-dejavu-core)\n");
        return 1;
    }
    try {
        TextTests::StoreLetterClassifier(argv[1], font);
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_letter_classifier: %s\n", error.what());
        return 1;
    }
    return 0;
}
