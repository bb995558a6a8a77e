/*
 * Detects the text codes listed in TTextCoding and converts between them and UTF-8. kCodes ties
 * each code to a Windows font character set and an iconv name. The byte-level tests (UTF-8
 * validity, ASCII, Shift_JIS structure) drive DetectTextCoding and ChooseTextCoding. DecodeText
 * and EncodeText convert through TIconv, which works in 1024-byte chunks and puts a replacement
 * string in place of each piece it cannot convert. ASCII input is returned without conversion.
 */
#include "support/TextCoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace vantrel {

namespace {

struct TCodeRow {
    TTextCoding coding;
    int charset;           // the Windows font character set that names it, or -1
    const char* iconvName; // as iconv spells it
};

// Rows whose charset is -1 are never matched by CodingOfCharset. Unknown has no row, so RowOf
// returns null for it.
constexpr TCodeRow kCodes[] = {
    {TTextCoding::Utf8, -1, "UTF-8"},     {TTextCoding::ShiftJis, 128, "CP932"}, {TTextCoding::Cp1252, -1, "CP1252"},
    {TTextCoding::Korean, 129, "CP949"},  {TTextCoding::Gbk, 134, "CP936"},      {TTextCoding::Big5, 136, "CP950"},
    {TTextCoding::Cp1253, 161, "CP1253"}, {TTextCoding::Cp1254, 162, "CP1254"},  {TTextCoding::Cp1255, 177, "CP1255"},
    {TTextCoding::Cp1256, 178, "CP1256"}, {TTextCoding::Cp1257, 186, "CP1257"},  {TTextCoding::Cp1251, 204, "CP1251"},
    {TTextCoding::Cp874, 222, "CP874"},   {TTextCoding::Cp1250, 238, "CP1250"},
};

const TCodeRow* RowOf(TTextCoding coding)
{
    for (const TCodeRow& row : kCodes)
        if (row.coding == coding)
            return &row;
    return nullptr;
}

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
std::size_t Utf8Length(unsigned char lead)
{
    // Classifies a byte by its top bits. 0xC3 >> 5 is 6, which gives 2. Continuation bytes
    // 0x80-0xBF and bytes from 0xF8 up give 0.
    return lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
}

// An owned iconv descriptor.
class TIconv {
public:
    TIconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~TIconv()
    {
        if (Valid())
            ::iconv_close(cd_);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    // iconv_open reports failure as (iconv_t)-1, so a descriptor that failed to open is never used
    // or closed.
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole text converted; what cannot be converted is skipped (one byte, or one
    // UTF-8 character when fromUtf8) and replaced by bad.
    std::string Convert(std::string_view in, std::string_view bad, bool fromUtf8) const
    {
        std::string out;
        std::array<char, 1024> chunk;
        // The const_cast only satisfies iconv's char** input parameter.
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char* dst = chunk.data();
            std::size_t room = chunk.size();
            // iconv advances src, left, dst and room. Whatever it produced before stopping is
            // appended next, whether or not the call failed.
            const std::size_t r = ::iconv(cd_, &src, &left, &dst, &room);
            out.append(chunk.data(), static_cast<std::size_t>(dst - chunk.data()));
            // E2BIG only means the chunk filled up, so the loop simply runs again with an empty
            // chunk. Any other failure puts in bad and skips input.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
                out.append(bad);
                const std::size_t skip = fromUtf8 ? Utf8Length(static_cast<unsigned char>(*src)) : 1;
                // At least one byte is skipped, so the loop always advances even when Utf8Length
                // gives 0. No more than what is left is skipped: a 3-byte lead with only 1 byte
                // left skips 1.
                const std::size_t step = std::min(std::max<std::size_t>(skip, 1), left);
                src += step;
                left -= step;
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

bool IsShiftJisLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
bool IsShiftJisTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}
bool IsShiftJisSingle(unsigned char c)
{
    return c < 0x80 || (c >= 0xA1 && c <= 0xDF);
}

} // namespace

bool IsValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8Length(c);
        // A sequence fails if its lead byte starts no sequence or it runs past the end. Leads 0xC0
        // and 0xC1 are also rejected.
        if (length == 0 || i + length > text.size() || (length == 2 && c < 0xC2))
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += length;
    }
    return true;
}

bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool IsShiftJisWithDoubleBytes(std::string_view text)
{
    bool doubleByte = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsShiftJisSingle(c))
            continue;
        // A lead byte needs a valid trail byte right after it. A lead at the very end, or a byte
        // in none of the three ranges, means the text is not Shift_JIS.
        if (!IsShiftJisLead(c) || i + 1 >= text.size() || !IsShiftJisTrail(static_cast<unsigned char>(text[i + 1])))
            return false;
        doubleByte = true;
        ++i;
    }
    // Text made only of single-byte characters returns false, so DetectTextCoding chooses
    // Windows-1252 for it.
    return doubleByte;
}

TTextCoding DetectTextCoding(std::string_view text)
{
    if (IsValidUtf8(text))
        return TTextCoding::Utf8;
    return IsShiftJisWithDoubleBytes(text) ? TTextCoding::ShiftJis : TTextCoding::Cp1252;
}

TTextCoding CodingOfCharset(int charset)
{
    for (const TCodeRow& row : kCodes)
        if (row.charset >= 0 && row.charset == charset)
            return row.coding;
    return TTextCoding::Unknown;
}

TTextCoding ChooseTextCoding(std::string_view texts, TTextCoding named)
{
    if (IsValidUtf8(texts))
        return TTextCoding::Utf8;
    return named != TTextCoding::Unknown ? named : DetectTextCoding(texts);
}

std::string DecodeText(std::string_view bytes, TTextCoding coding)
{
    if (coding == TTextCoding::Unknown)
        coding = DetectTextCoding(bytes);
    // ASCII is returned as is, whatever the code, and so is UTF-8 that is valid.
    if (IsAscii(bytes) || (coding == TTextCoding::Utf8 && IsValidUtf8(bytes)))
        return std::string(bytes);
    const TCodeRow* row = RowOf(coding);
    const TIconv iconv("UTF-8", row ? row->iconvName : "UTF-8");
    // If iconv cannot open the conversion, the bytes come back unconverted. Otherwise each
    // undecodable byte becomes one replacement character.
    return iconv.Valid() ? iconv.Convert(bytes, "\xEF\xBF\xBD", false) : std::string(bytes);
}

std::string EncodeText(std::string_view utf8, TTextCoding coding)
{
    const TCodeRow* row = RowOf(coding);
    // Unknown has no row, so Unknown passes through unchanged, as do UTF-8 and ASCII input.
    if (!row || coding == TTextCoding::Utf8 || IsAscii(utf8))
        return std::string(utf8);
    const TIconv iconv(row->iconvName, "UTF-8");
    // With fromUtf8 set, a failure skips a whole UTF-8 character, so each unencodable character
    // yields a single '?'.
    return iconv.Valid() ? iconv.Convert(utf8, "?", true) : std::string(utf8);
}

} // namespace vantrel
