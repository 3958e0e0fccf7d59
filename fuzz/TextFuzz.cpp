// Outside texts: the frame's text decoding (byte-order marks, UTF-16 both
// ways, UTF-8), whole-file and stream reading, the foundation's line
// reader, and Base64 text - plain and as a string blob of zlib data.
#include "FuzzSupport.h"
#include "frame/TextTools.h"
#include "modelstore/Base64Coder.h"
#include "modelstore/ModelDataLocator.h"
#include "brioobj/MemoryFile.h"
#include "brioobj/TextStream.h"
#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    const int length = static_cast<int>(size);
    Fuzz::RunGuarded([&] {
        BObj::CUnicodeString text;
        Zentrope::DecodeText(data, length, text);
    });
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile file(data, length);
        Zentrope::ReadTextFile(&file);
    });
    Fuzz::RunGuarded([&] {
        BObj::CMemoryFile file(data, length);
        BObj::CTextStream stream(file);
        BObj::CUnicodeString line;
        while(stream.ReadLine(line)) {
        }
    });
    const BObj::CString text(reinterpret_cast<const char*>(data), length);
    Fuzz::RunGuarded([&] {
        CBase64Coder coder;
        coder.InitDecodingTable();
        BObj::CMemoryFile decoded;
        coder.Decode(text, decoded);
    });
    Fuzz::RunGuarded([&] {
        const auto location = Zentrope::ModelDataHelpers::CreateStringBlobLocation(text.CreateUnicodeString(), u"fuzz");
        Fuzz::ReadSome(*location->GetFile());
    });
    return 0;
}
