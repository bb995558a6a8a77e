// A font chosen in a dialog back into the settings' font value (the other way, colours
// and fonts as Qt draws them, is in LangBinding.h).
#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>

#include "app/LangBinding.h"
#include "app/LanguageTexts.h"
#include "app/MainSettings.h"

namespace vantrel {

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
