// The panel design: the title font and colour, the panel's colours and background
// picture, the three configurable tool buttons, the volume control, the emphasis
// indicator and stay-on-top. Edits pending copies taken from the main window when it
// opens; Apply and OK hand them to the main window (ApplyDesign). Modeless.
#pragma once

#include <QStringList>

#include "app/WindowBase.h"

class QCheckBox;
class QComboBox;

namespace vantrel {

class TPanelSettingForm : public TMainFormDialog {
public:
    TPanelSettingForm();

    // The values the dialog's buttons edit, as they stand until applied.
    struct TPending {
        TFontSetting titleFont;
        std::int32_t bgColor = 0, enableColor = 0, disableColor = 0;
        std::string bgBitmap;
        std::vector<std::string> customColors; // "ColorX=BBGGRR"
    };
    TPending& Pending() { return pending_; }
    void ApplyDesign();

protected:
    void showEvent(QShowEvent* event) override;
    void Apply() override { ApplyDesign(); }

private:
    void FontBtnClick();
    void PickColor(std::int32_t& color);
    void BgImageBtnClick();

    TPending pending_;
    QComboBox* lists_[3];
    QCheckBox *VolCk, *EmphCk, *StayTopCk;
    QString pictureFolder_;
};

} // namespace vantrel
