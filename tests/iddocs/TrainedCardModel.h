// A one-page card model of the synthetic cards' fields, their locations
// trained on rendered cards, with the heuristic classifier's data and one
// find-text generator; and its stored form in a shared-files folder.
#pragma once
#include "SyntheticCard.h"
#include "iddocs/IDDocumentModel.h"
#include <string>
#include <vector>

namespace IDDocsTests {

// Trains every field location of the model's page 0 (field i is the cards'
// rendered field i) on the cards' ink boxes as the reader trainer does: the
// field's own boxes, those of the page's other fields, the page's field
// count as the weight.
void TrainCardFieldLocations(Image::IDReader::CDocumentModel& model, const std::vector<CSyntheticCard>& cards);

// The synthetic cards' fields on one page ("names" with several hypotheses)
// and the generators; field locations and classifier untrained.
BObj::CPtr<Image::IDReader::CDocumentModel>
BuildUntrainedCardModel(const char16_t* name,
                        const std::vector<const char16_t*>& generators = {u"Image.Analysis.IDReader.FindTextGenerator"});

BObj::CPtr<Image::IDReader::CDocumentModel>
BuildTrainedCardModel(const std::vector<CSyntheticCard>& cards, const char16_t* name,
                      const std::vector<const char16_t*>& generators = {u"Image.Analysis.IDReader.FindTextGenerator"});

// Writes the model as "IDReader/<name>.pat" of the shared-files folder
// `patternsFolder` (a root's "Image.Patterns") and releases the patterns
// manager.
void SaveDocumentModel(const std::string& patternsFolder, Image::IDReader::CDocumentModel& model,
                       const std::string& name);

} // namespace IDDocsTests
