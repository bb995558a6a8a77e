#include "app/LangBinding.h"

namespace vantrel {

QFont ToQFont(const TInterfaceFont& f)
{
    QFont font(QString::fromUtf8(DecodeForDisplay(f.Name, f.Charset)));
    font.setPointSize(f.Size > 0 ? f.Size : 9);
    font.setBold(f.IsBold);
    font.setItalic(f.IsItalic);
    font.setUnderline(f.IsUnderline);
    font.setStrikeOut(f.IsStrikeOut);
    return font;
}

QString Caption(const TLanguageTexts& texts, std::string_view section, std::string_view key)
{
    return QString::fromStdString(texts.Display(section, key));
}

void TLangBindings::Apply(QWidget& window, const TLanguageTexts& texts) const
{
    window.setFont(ToQFont(texts.Font()));
    for (const Binding& b : bindings_)
        b.apply(Caption(texts, b.section, b.key));
}

} // namespace vantrel
