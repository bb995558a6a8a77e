// The normalizer/compressor settings: shows the player's values when it opens and hands
// them to the player on Apply and OK. Modal, or modeless while "ModalDialog" is off.
#pragma once

#include "app/WindowBase.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace vantrel {

class TNormSettingForm : public TMainFormDialog {
public:
    TNormSettingForm();
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void Apply() override;

private:
    void Ratio2EditChange();

    QCheckBox *NormEnabledCk, *ModalCk;
    QWidget* Panel1;
    QSpinBox *BlockEdit, *AvgVolEdit, *Ratio1Edit, *Ratio2Edit, *MaxCompEdit, *GainEdit, *AvgCalcValEdit;
    QRadioButton *AvgFromPeakRb, *AvgCalcRb;
    QLabel *MaxCompLbl, *MaxCompUnit;
};

} // namespace vantrel
