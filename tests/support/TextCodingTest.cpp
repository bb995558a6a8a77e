/*
 * Checks the text-coding helpers: guessing the coding of unnamed bytes, mapping charset numbers to
 * codings, choosing between the bytes and a named coding, and converting to and from UTF-8. The
 * precedence test shows valid UTF-8 winning over a named coding, a known named coding kept for
 * other bytes, and detection used when the name is Unknown.
 */
#include "support/TextCoding.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(TextCoding, DetectsTheCodeOfUnnamedTexts)
{
    const struct {
        const char* bytes;
        TTextCoding expected;
    } cases[] = {
        {"Plain ASCII", TTextCoding::Utf8},
        {"\xE5\xB1\xB1\xE7\x94\xB0", TTextCoding::Utf8}, // 山田 as UTF-8
        {"\x8E\x52\x93\x63", TTextCoding::ShiftJis},     // 山田 as Shift_JIS
        {"\xB1\xB2\xB3", TTextCoding::Cp1252},           // single-byte katakana only: no double byte
        {"caf\xE9", TTextCoding::Cp1252},                // a lead byte at the end is no Shift_JIS
        {"\x8E\x52\x7F", TTextCoding::ShiftJis},         // DEL is a single byte
        {"\x8E\x7F", TTextCoding::Cp1252},               // ... but no trail byte
        {"\xC3\xA9\x8E\x52", TTextCoding::ShiftJis},     // broken UTF-8 that reads as Shift_JIS
    };
    // Streaming the bytes into the failure message shows which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(DetectTextCoding(c.bytes), c.expected) << c.bytes;
}

TEST(TextCoding, NamedCodesAndTheirPrecedence)
{
    EXPECT_EQ(CodingOfCharset(128), TTextCoding::ShiftJis);
    EXPECT_EQ(CodingOfCharset(204), TTextCoding::Cp1251);
    EXPECT_EQ(CodingOfCharset(0), TTextCoding::Unknown) << "ANSI says nothing of a text";
    EXPECT_EQ(CodingOfCharset(1), TTextCoding::Unknown);
    EXPECT_EQ(CodingOfCharset(-1), TTextCoding::Unknown);

    // Bytes that are valid UTF-8 override even a named Shift_JIS.
    EXPECT_EQ(ChooseTextCoding("caf\xC3\xA9", TTextCoding::ShiftJis), TTextCoding::Utf8);
    EXPECT_EQ(ChooseTextCoding("\xC0\xEB\xEA", TTextCoding::Cp1251), TTextCoding::Cp1251);
    // With no usable name the same bytes fall back to detection, which reads them as Shift_JIS.
    EXPECT_EQ(ChooseTextCoding("\xC0\xEB\xEA", TTextCoding::Unknown), TTextCoding::ShiftJis);
}

TEST(TextCoding, DecodesAndEncodes)
{
    EXPECT_EQ(DecodeText("\x8E\x52\x93\x63", TTextCoding::ShiftJis), "山田");
    // Unknown still decodes these bytes as Shift_JIS does, so decoding does not need a named
    // coding first.
    EXPECT_EQ(DecodeText("\x8E\x52\x93\x63", TTextCoding::Unknown), "山田");
    EXPECT_EQ(DecodeText("caf\xE9", TTextCoding::Cp1252), "café");
    EXPECT_EQ(DecodeText("\x80", TTextCoding::Cp1252), "€");
    EXPECT_EQ(DecodeText("a\xFF"
                         "b",
                         TTextCoding::Utf8),
              "a\xEF\xBF\xBD"
              "b")
        << "a bad byte becomes U+FFFD";
    // A truncated double-byte character yields one U+FFFD rather than being dropped.
    EXPECT_EQ(DecodeText("\x8E", TTextCoding::ShiftJis), "\xEF\xBF\xBD") << "a lead byte without its trail";
    EXPECT_EQ(DecodeText("", TTextCoding::ShiftJis), "");

    EXPECT_EQ(EncodeText("山田", TTextCoding::ShiftJis), "\x8E\x52\x93\x63");
    EXPECT_EQ(EncodeText("café", TTextCoding::Cp1252), "caf\xE9");
    // The four-byte emoji becomes a single ?, not one per byte.
    EXPECT_EQ(EncodeText("a😀b", TTextCoding::ShiftJis), "a?b") << "one ? for a character the code lacks";
    EXPECT_EQ(EncodeText("山田", TTextCoding::Utf8), "山田");
    EXPECT_EQ(EncodeText("山田", TTextCoding::Unknown), "山田");
    // A round trip through each double-byte coding only checks that the first character survives
    // at offset 0, so losing other characters would not fail it.
    for (const TTextCoding coding : {TTextCoding::ShiftJis, TTextCoding::Gbk, TTextCoding::Big5, TTextCoding::Korean})
        EXPECT_EQ(DecodeText(EncodeText("中文 テスト", coding), coding).find("中"), 0u) << static_cast<int>(coding);
}

} // namespace
} // namespace vantrel
