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
#include <filesystem>
#include <string>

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
        // Written whole beside the target, then renamed over it: a failed run
        // leaves the shipped file as it was.
        const std::string part = std::string(argv[1]) + ".part";
        try {
            TextTests::StoreSceneLetterClassifier(part, fonts, TextTests::CSceneTrainingSize());
            std::filesystem::rename(part, argv[1]);
        } catch(...) {
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            throw;
        }
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_letter_classifier: %s\n", error.what());
        return 1;
    }
    return 0;
}
