/*
 * Reads EXIF tags through libexif and hands them out as text or raw bytes. ReadExifMetadata checks
 * the block's header, has the library parse the block and gives the parsed data to a
 * CExifQueryReader, which owns it until destroyed. Each query path is parsed into a directory and
 * a tag, and the entry found is copied into a CExifValue, so a value stays usable after its reader
 * is gone. Library calls go through the table returned by Exif(), whose first use loads the
 * library.
 */
#include "ExifMetadata.h"
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include <libexif/exif-data.h>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

namespace Image::Detail {

namespace {

// The entry points of libexif that the metadata reader calls. The library is
// loaded when the first EXIF block is read, not with the module.
struct CExifLibrary {
    // Each pointer takes its type from the libexif declaration, so a call through the table is
    // checked against the real signature. They are null until resolveExif fills them.
    decltype(&::exif_format_get_size) FormatGetSize = nullptr;
    decltype(&::exif_get_short) GetShort = nullptr;
    decltype(&::exif_get_sshort) GetSshort = nullptr;
    decltype(&::exif_get_long) GetLong = nullptr;
    decltype(&::exif_get_slong) GetSlong = nullptr;
    decltype(&::exif_get_rational) GetRational = nullptr;
    decltype(&::exif_get_srational) GetSrational = nullptr;
    decltype(&::exif_data_unref) DataUnref = nullptr;
    decltype(&::exif_content_get_entry) ContentGetEntry = nullptr;
    decltype(&::exif_data_get_byte_order) DataGetByteOrder = nullptr;
    decltype(&::exif_data_new) DataNew = nullptr;
    decltype(&::exif_data_unset_option) DataUnsetOption = nullptr;
    decltype(&::exif_data_load_data) DataLoadData = nullptr;
};

void resolveExif(const BObj::CDll& library, CExifLibrary& entries)
{
    BObj::ResolveDllFunction(library, "exif_format_get_size", entries.FormatGetSize);
    BObj::ResolveDllFunction(library, "exif_get_short", entries.GetShort);
    BObj::ResolveDllFunction(library, "exif_get_sshort", entries.GetSshort);
    BObj::ResolveDllFunction(library, "exif_get_long", entries.GetLong);
    BObj::ResolveDllFunction(library, "exif_get_slong", entries.GetSlong);
    BObj::ResolveDllFunction(library, "exif_get_rational", entries.GetRational);
    BObj::ResolveDllFunction(library, "exif_get_srational", entries.GetSrational);
    BObj::ResolveDllFunction(library, "exif_data_unref", entries.DataUnref);
    BObj::ResolveDllFunction(library, "exif_content_get_entry", entries.ContentGetEntry);
    BObj::ResolveDllFunction(library, "exif_data_get_byte_order", entries.DataGetByteOrder);
    BObj::ResolveDllFunction(library, "exif_data_new", entries.DataNew);
    BObj::ResolveDllFunction(library, "exif_data_unset_option", entries.DataUnsetOption);
    BObj::ResolveDllFunction(library, "exif_data_load_data", entries.DataLoadData);
}

// Raises ERR_DLL_LOAD_FAILED when the library cannot be loaded.
const CExifLibrary& Exif()
{
    // The function-local static is built once, on the first call, even when several threads arrive
    // together. Later calls share the same table.
    static BObj::CLibraryOnFirstUse<CExifLibrary> library(IMAGE_LIBEXIF_FILE, resolveExif);
    return library.Get();
}

// A tag of a directory, from a query path.
struct CQuery {
    ExifIfd Directory = EXIF_IFD_0;
    ExifTag Tag = static_cast<ExifTag>(0);
};

// Accepts "/ifd/{id=N}" for the main directory and "/ifd/exif/{id=N}" for the EXIF one, N being
// decimal. For example, "/ifd/exif/{id=33434}" gives EXIF_IFD_EXIF and tag 33434. Any other form
// counts as a caller's mistake and raises an internal error.
CQuery parseQuery(const BObj::CUnicodeString& path)
{
    const std::string text = BObj::Utf16ToUtf8(path.View());
    std::string_view rest(text);
    CQuery query;
    constexpr std::string_view exifPrefix = "/ifd/exif/";
    constexpr std::string_view mainPrefix = "/ifd/";
    constexpr std::string_view idStart = "{id=";
    // The longer prefix is tested first because "/ifd/" also matches the start of "/ifd/exif/".
    if(rest.starts_with(exifPrefix)) {
        query.Directory = EXIF_IFD_EXIF;
        rest.remove_prefix(exifPrefix.size());
    } else if(rest.starts_with(mainPrefix)) {
        rest.remove_prefix(mainPrefix.size());
    } else {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    if(!rest.starts_with(idStart) || !rest.ends_with('}')) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // Both ends were checked above, so the subtraction cannot wrap: the shortest text to get here,
    // "{id=}", gives empty digits.
    const std::string_view digits = rest.substr(idStart.size(), rest.size() - idStart.size() - 1);
    unsigned tag = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), tag);
    // The end check refuses trailing characters such as "12x", which from_chars would accept up to
    // the x. Tags are 16-bit, hence the upper limit.
    if(digits.empty() || error != std::errc() || end != digits.data() + digits.size() || tag > 0xFFFF) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    query.Tag = static_cast<ExifTag>(tag);
    return query;
}

BObj::CUnicodeString latin1Text(const unsigned char* bytes, std::size_t size)
{
    std::u16string text;
    // A Latin-1 byte equals its Unicode code point, so widening is the whole conversion. Text ends
    // at the first zero byte or at size, as the terminator may be absent.
    for(std::size_t i = 0; i < size && bytes[i] != 0; ++i) {
        text.push_back(static_cast<char16_t>(bytes[i]));
    }
    return BObj::CUnicodeString(text);
}

// A tag's value, copied out of the block.
struct CExifEntryValue {
    ExifFormat Format = EXIF_FORMAT_UNDEFINED;
    unsigned long Components = 0;
    std::vector<BYTE> Bytes;
    // The byte order of the whole block, kept here because the bytes are stored undecoded and
    // numbersText needs it later.
    ExifByteOrder Order = EXIF_BYTE_ORDER_INTEL;
};

// The values of a numeric entry in decimal, joined by ", ".
std::string numbersText(const CExifEntryValue& value)
{
    const std::size_t itemSize = Exif().FormatGetSize(value.Format);
    std::string text;
    // Stops at the declared count or at the last item that fits whole in the bytes, whichever
    // comes first. Three SHORT components with only 4 bytes present give two numbers. A format of
    // unknown size has itemSize 0 and gives empty text.
    for(std::size_t i = 0; itemSize > 0 && i < value.Components && (i + 1) * itemSize <= value.Bytes.size(); ++i) {
        const unsigned char* item = value.Bytes.data() + i * itemSize;
        if(!text.empty()) {
            text += ", ";
        }
        switch(value.Format) {
            case EXIF_FORMAT_BYTE: text += std::to_string(item[0]); break;
            case EXIF_FORMAT_SBYTE: text += std::to_string(static_cast<signed char>(item[0])); break;
            case EXIF_FORMAT_SHORT: text += std::to_string(Exif().GetShort(item, value.Order)); break;
            case EXIF_FORMAT_SSHORT: text += std::to_string(Exif().GetSshort(item, value.Order)); break;
            case EXIF_FORMAT_LONG: text += std::to_string(Exif().GetLong(item, value.Order)); break;
            case EXIF_FORMAT_SLONG: text += std::to_string(Exif().GetSlong(item, value.Order)); break;
            case EXIF_FORMAT_RATIONAL: {
                const ExifRational r = Exif().GetRational(item, value.Order);
                // Rationals stay as fractions, such as "1/60", so nothing is rounded and a zero
                // denominator does no harm.
                text += std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
                break;
            }
            case EXIF_FORMAT_SRATIONAL: {
                const ExifSRational r = Exif().GetSrational(item, value.Order);
                text += std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
                break;
            }
            default: return {}; // floating-point tags: no text
        }
    }
    return text;
}

class CExifValue : public IMetadataValue {
public:
    explicit CExifValue(CExifEntryValue value) : value(std::move(value)) {}

    BObj::CUnicodeString GetText() const override
    {
        // UNDEFINED values are shown as text too, since tags such as the EXIF version hold plain
        // characters in that format. For binary content the text is of little use, and GetBytes
        // gives the data unchanged.
        if(value.Format == EXIF_FORMAT_ASCII || value.Format == EXIF_FORMAT_UNDEFINED) {
            return latin1Text(value.Bytes.data(), value.Bytes.size());
        }
        return BObj::CUnicodeString(BObj::Utf8ToUtf16(numbersText(value)));
    }
    void GetBytes(BObj::CArray<BYTE>& bytes) const override
    {
        bytes.DeleteAll();
        if(!value.Bytes.empty()) {
            // The cast to int cannot overflow, because GetMetadataByName stores at most 0xFFFF
            // bytes.
            bytes.Add(value.Bytes.data(), static_cast<int>(value.Bytes.size()));
        }
    }

private:
    const CExifEntryValue value;
};

class CExifQueryReader : public IMetadataQueryReader {
public:
    // Takes over the reference to the data.
    explicit CExifQueryReader(ExifData* data) : data(data) {}
    // A reader is created only after the library has been loaded, so this call finds the table
    // ready.
    ~CExifQueryReader() override { Exif().DataUnref(data); }

    BObj::CPtr<IMetadataValue> GetMetadataByName(const BObj::CUnicodeString& path) const override
    {
        const CQuery query = parseQuery(path);
        const ExifEntry* entry = Exif().ContentGetEntry(data->ifd[query.Directory], query.Tag);
        // An absent tag is an ordinary answer and gives null, unlike a malformed path, which
        // raises an error.
        if(entry == nullptr) {
            return nullptr;
        }
        CExifEntryValue value;
        value.Format = entry->format;
        value.Components = entry->components;
        // Entries are at most one APP1 segment long.
        if(entry->data != nullptr && entry->size <= 0xFFFF) {
            // An entry without data or over the limit keeps its format and count but has no bytes,
            // so both its text and its bytes come out empty.
            value.Bytes.assign(entry->data, entry->data + entry->size);
        }
        value.Order = Exif().DataGetByteOrder(data);
        return BObj::CPtr<IMetadataValue>(new CExifValue(std::move(value)));
    }

private:
    ExifData* const data;
};

} // namespace

BObj::CPtr<IMetadataQueryReader> ReadExifMetadata(const BYTE* bytes, std::size_t size)
{
    static const BYTE header[] = {'E', 'x', 'i', 'f', 0, 0};
    // The size is tested before the header is compared, so a short block is not read past its end.
    // A block of the header alone is refused as well. The UINT_MAX limit protects the narrowing
    // cast in the load call. Blocks refused here do not cause the library to be loaded.
    if(bytes == nullptr || size <= sizeof(header) || !std::equal(header, header + sizeof(header), bytes)
        || size > UINT_MAX) {
        return nullptr;
    }
    ExifData* data = Exif().DataNew();
    if(data == nullptr) {
        BObj::ThrowMemoryException();
    }
    // Tags as stored: none added for the standard's sake, none dropped for being unknown.
    Exif().DataUnsetOption(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // Both options are on in new data and take effect while loading, so they have to be cleared
    // before DataLoadData.
    Exif().DataUnsetOption(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    // Reports no result: from a damaged block the reader simply finds fewer tags.
    Exif().DataLoadData(data, bytes, static_cast<unsigned int>(size));
    try {
        return BObj::CPtr<IMetadataQueryReader>(new CExifQueryReader(data));
    } catch(...) {
        // If the reader could not be allocated, nothing else owns the data yet, so the reference
        // is dropped here.
        Exif().DataUnref(data);
        throw;
    }
}

} // namespace Image::Detail
