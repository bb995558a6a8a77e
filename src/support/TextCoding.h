// The character codes disc and database texts come in, and their conversion to and from
// UTF-8. Texts are kept as the bytes their source wrote; they are read with a code that is
// named (a CD-Text block's, a font's character set) or found from the bytes themselves.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

enum class TTextCoding {
    Unknown, // not named: found from the text when read
    Utf8,
    ShiftJis, // Windows code page 932
    Cp1252,   // Windows Western, a superset of ISO 8859-1's printable characters
    Gbk,      // Simplified Chinese, code page 936
    Big5,     // Traditional Chinese, code page 950
    Korean,   // code page 949
    Cp1250,   // Central European
    Cp1251,   // Cyrillic
    Cp1253,   // Greek
    Cp1254,   // Turkish
    Cp1255,   // Hebrew
    Cp1256,   // Arabic
    Cp1257,   // Baltic
    Cp874,    // Thai
};

bool IsValidUtf8(std::string_view text);
bool IsAscii(std::string_view text);
// True when the text is valid Shift_JIS and holds at least one double-byte character.
bool IsShiftJisWithDoubleBytes(std::string_view text);

// The code of a text no one named: UTF-8 when it is valid UTF-8 (plain ASCII included),
// else Shift_JIS when it is valid Shift_JIS with double-byte characters, else Windows-1252.
TTextCoding DetectTextCoding(std::string_view text);

// The code a Windows font character set names (SHIFTJIS_CHARSET 128 → Shift_JIS,
// RUSSIAN_CHARSET 204 → Windows-1251, ...). Unknown for ANSI_CHARSET and DEFAULT_CHARSET:
// every Western font carries them, so they say nothing about a text's code.
TTextCoding CodingOfCharset(int charset);
// The code to read a set of texts with: UTF-8 when they are valid UTF-8 (which no text in
// another code is, short of chance), else the named code, else the detected one.
TTextCoding ChooseTextCoding(std::string_view texts, TTextCoding named);

// The text as UTF-8; Unknown reads it with the detected code. A byte the code does not
// know becomes U+FFFD.
std::string DecodeText(std::string_view bytes, TTextCoding coding);
// UTF-8 text as the bytes of the code; a character the code lacks becomes "?". Unknown and
// UTF-8 leave the text as it is.
std::string EncodeText(std::string_view utf8, TTextCoding coding);

} // namespace vantrel
