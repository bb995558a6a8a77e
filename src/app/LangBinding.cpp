/*
 * Converts the language table's and the settings' fonts, and the 0x00BBGGRR colours, to Qt types,
 * and runs a window's caption bindings.
 */
#include "app/LangBinding.h"

namespace vantrel {

QFont ToQFont(const TInterfaceFont& f)
{
    QFont font(QString::fromUtf8(DecodeForDisplay(f.Name, f.Charset)));
    // A size that is not positive falls back to 9 points.
    font.setPointSize(f.Size > 0 ? f.Size : 9);
    font.setBold(f.IsBold);
    font.setItalic(f.IsItalic);
    font.setUnderline(f.IsUnderline);
    font.setStrikeOut(f.IsStrikeOut);
    return font;
}

QFont ToQFont(const TFontSetting& f, int defaultSize)
{
    QFont font(QString::fromStdString(DecodeForDisplay(f.Name, f.Charset)));
    // A size outside 1..999 falls back to defaultSize.
    font.setPointSize(static_cast<int>(f.Size > 0 && f.Size < 1000 ? f.Size : defaultSize));
    font.setBold(f.IsBold);
    font.setItalic(f.IsItalic);
    font.setUnderline(f.IsUnderline);
    font.setStrikeOut(f.IsStrikeOut);
    return font;
}

QColor FromColorRef(std::int32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

std::int32_t ColorRef(const QColor& c)
{
    // Red sits in the low byte: red 1, green 2 and blue 3 give 1 + 512 + 196608 = 197121.
    // FromColorRef reverses this and ignores the top byte.
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

QString Caption(const TLanguageTexts& texts, std::string_view section, std::string_view key)
{
    return QString::fromStdString(texts.Display(section, key));
}

void TLangBindings::Apply(QWidget& window, const TLanguageTexts& texts) const
{
    window.setFont(ToQFont(texts.Font()));
    // The font is set before the captions, and the setters run in the order they were added.
    for (const Binding& b : bindings_)
        b.apply(Caption(texts, b.section, b.key));
}

} // namespace vantrel
