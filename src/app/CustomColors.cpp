/*
 * Loads the colour chooser's custom colours from the settings' list and writes them back as that
 * list.
 */
#include "app/CustomColors.h"

#include <QColorDialog>

#include <cstdio>

#include "app/LangBinding.h"
#include "support/TextUtils.h"

namespace vantrel {

namespace {
constexpr std::int32_t kWhite = 0xFFFFFF;
}

void SetCustomColors(const std::vector<std::string>& colors)
{
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, FromColorRef(kWhite));
    for (const std::string& entry : colors) {
        // A usable entry is at least "ColorX=" plus one hex digit. The letter at index 5 picks the
        // slot: "ColorC=FF0000" gives slot 2.
        if (entry.size() < 8 || !entry.starts_with("Color") || entry[6] != '=')
            continue;
        const int slot = entry[5] - 'A';
        // Unreadable hex gives -1, which the range check below rejects.
        const std::int64_t value = HexToIntDef(std::string_view(entry).substr(7), -1);
        if (slot >= 0 && slot < QColorDialog::customCount() && value >= 0 && value <= 0xFFFFFF)
            QColorDialog::setCustomColor(slot, FromColorRef(static_cast<std::int32_t>(value)));
    }
}

std::vector<std::string> CustomColorList()
{
    int used = 0;
    // Only the last non-white slot sets the count, and the count stops at 16. If only slots 0 and
    // 3 are set, entries A to D are written, with B and C white.
    for (int i = 0; i < QColorDialog::customCount() && i < 16; ++i)
        if (ColorRef(QColorDialog::customColor(i)) != kWhite)
            used = i + 1;
    std::vector<std::string> colors;
    for (int i = 0; i < used; ++i) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "Color%c=%06X", 'A' + i,
                      static_cast<unsigned>(ColorRef(QColorDialog::customColor(i))));
        colors.emplace_back(entry);
    }
    return colors;
}

} // namespace vantrel
