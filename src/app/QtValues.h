// The settings' colour and font values as Qt draws them, and back. Colours are kept as
// the settings files write them: 0x00BBGGRR.
#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>

#include "app/LanguageTexts.h"
#include "app/MainSettings.h"

namespace vantrel {

inline std::int32_t ColorRef(const QColor& c)
{
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

inline QColor FromColorRef(std::int32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

inline QFont ToQFont(const TFontSetting& f, int defaultSize = 12)
{
    QFont font(QString::fromStdString(DecodeForDisplay(f.Name, f.Charset)));
    font.setPointSize(static_cast<int>(f.Size > 0 ? f.Size : defaultSize));
    font.setBold(f.IsBold);
    font.setItalic(f.IsItalic);
    font.setUnderline(f.IsUnderline);
    font.setStrikeOut(f.IsStrikeOut);
    return font;
}

// The font with the character set and colour of the setting it replaces.
inline TFontSetting FromQFont(const QFont& font, const TFontSetting& previous)
{
    TFontSetting f = previous;
    f.Name = EncodeFromDisplay(font.family().toStdString(), f.Charset);
    f.Size = font.pointSize() > 0 ? font.pointSize() : previous.Size;
    f.IsBold = font.bold();
    f.IsItalic = font.italic();
    f.IsUnderline = font.underline();
    f.IsStrikeOut = font.strikeOut();
    return f;
}

} // namespace vantrel
