// The small SegLinks test network as the card tests store it: a 192-pixel
// input and three classes, saved under each of the given model kinds.
#pragma once
#include "textdetect/SegLinksTestNetwork.h"
#include <initializer_list>

namespace IDDocsTests {

inline SegLinksTest::CNetworkSettings CardSegLinksSettings()
{
    SegLinksTest::CNetworkSettings settings;
    settings.InputSize = 192;
    settings.Classes = 3;
    return settings;
}

inline void SaveCardSegLinksNetworks(const TextDetectTest::CDetectorModelFolder& folder,
    std::initializer_list<int> kinds)
{
    for(const int kind : kinds) {
        SegLinksTest::SaveNetwork(folder, kind, CardSegLinksSettings());
    }
}

} // namespace IDDocsTests
