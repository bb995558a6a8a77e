// How a window takes its texts from the language table: a list of (section, key, setter)
// bindings filled once when the window builds its controls, and one ApplyLanguage that
// sets the interface font and runs every setter with the decoded text.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/LanguageTexts.h"
#include "app/MainSettings.h"

namespace vantrel {

// The interface font as Qt draws it.
QFont ToQFont(const TInterfaceFont& font);
// A font of the settings as Qt draws it (its size 12 points when not positive).
QFont ToQFont(const TFontSetting& font, int defaultSize = 12);
// Colours as the settings keep them (0x00BBGGRR) and back.
QColor FromColorRef(std::int32_t color);
std::int32_t ColorRef(const QColor& color);
// A text of the table, decoded for display.
QString Caption(const TLanguageTexts& texts, std::string_view section, std::string_view key);

class TLangBindings {
public:
    struct Binding {
        std::string section, key;
        std::function<void(const QString&)> apply;
    };

    void Add(std::string section, std::string key, std::function<void(const QString&)> apply)
    {
        bindings_.push_back({std::move(section), std::move(key), std::move(apply)});
    }
    // Sets window's font and every bound text.
    void Apply(QWidget& window, const TLanguageTexts& texts) const;
    const std::vector<Binding>& Bindings() const { return bindings_; }

private:
    std::vector<Binding> bindings_;
};

// A window of the program that takes its texts from the language table.
class ILangWindow {
public:
    virtual ~ILangWindow() = default;
    virtual void ApplyLanguage(const TLanguageTexts& texts) = 0;
    virtual const TLangBindings& LanguageBindings() const = 0;
};

} // namespace vantrel
