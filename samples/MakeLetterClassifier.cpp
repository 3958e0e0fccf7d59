// Trains the letter classifier of the scene-text finder and writes it as
// "TextOnScenesConnectedComponents.icp": gradient-boosted trees over shape,
// intensity, gradient and stroke features of the candidate regions, from
// both candidate sources, of rendered table-top photos (words of the
// installed DejaVu faces on paper labels and painted on wood, cups,
// saucers and spoons, perspective, uneven light, blur, noise and JPEG) and
// of drawn words against blotches and boxes. The same fonts give the same
// file; faces that are not installed are left out.
//   make_letter_classifier <file>
#include "LetterClassifierTraining.h"
#include "TableTopScene.h"
#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if(argc != 2) {
        std::fprintf(stderr, "usage: make_letter_classifier <file>\n");
        return 2;
    }
    const std::vector<std::string> fonts = TextTests::SceneFonts();
    if(fonts.empty()) {
        std::fprintf(stderr, "make_letter_classifier: no DejaVu font installed (fonts-dejavu-core)\n");
        return 1;
    }
    try {
        TextTests::StoreSceneLetterClassifier(argv[1], fonts, TextTests::CSceneTrainingSize());
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_letter_classifier: %s\n", error.what());
        return 1;
    }
    return 0;
}
