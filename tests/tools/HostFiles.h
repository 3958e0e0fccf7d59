// Files the host commands' tests hand to the host program: images saved in a
// temporary folder, named on the command line in quotes.
#pragma once
#include "support/TempFolder.h"
#include "image/Image.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <string>

namespace HostTest {

// The path quoted for the shell.
inline std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Saves the image under the name (its extension picks the format) and gives
// its quoted path.
inline std::string SaveImageFile(const TestSupport::CTempFolder& folder, Image::IImage& image, const std::string& name)
{
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->SaveImage(image, folder.UPath(name));
    return Quoted(folder.Path(name));
}

} // namespace HostTest
