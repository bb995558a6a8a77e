/*
 * Builds the normalizer dialog once in the constructor. Each showing then fills the controls from
 * the player's current normalizer values and the saved modality setting, and Apply hands every
 * value to the player in one call. The enable box shows or hides the whole parameter panel, and a
 * second compression ratio of 0 greys out the maximum compression row. Modality is read from the
 * settings just before each showing.
 */
#include "app/NormSettingForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {
constexpr const char* kSection = "NormSetDlg";
}

TNormSettingForm::TNormSettingForm() : TMainFormDialog("NormSetDlg", kSection, "Title")
{
    auto* body = new QVBoxLayout;
    NormEnabledCk = Named(new QCheckBox(this), "NormEnabledCk", kSection, "Enable");
    body->addWidget(NormEnabledCk);
    Panel1 = Named(new QWidget(this), "Panel1");
    auto* grid = new QGridLayout(Panel1);
    grid->setContentsMargins(0, 0, 0, 0);
    struct Row {
        QSpinBox** edit;
        const char *name, *label, *key, *unit;
        int min, max, value;
        QLabel** labelOut;
        QLabel** unitOut;
    };
    // Each row holds the member to fill, the spin box's object name, the label's object name, the
    // text key, the unit, the range and the starting value.
    const Row rows[] = {
        {&BlockEdit, "BlockEdit", "BlockLbl", "Block", "milli seconds", 1, 1000, 50, nullptr, nullptr},
        {&AvgVolEdit, "AvgVolEdit", "AvgVolLbl", "AvgVol", "%", 0, 100, 0, nullptr, nullptr},
        {&Ratio1Edit, "Ratio1Edit", "Ratio1Lbl", "Ratio1", "%", 0, 100, 33, nullptr, nullptr},
        {&Ratio2Edit, "Ratio2Edit", "Ratio2Lbl", "Ratio2", "%", 0, 100, 33, nullptr, nullptr},
        {&MaxCompEdit, "MaxCompEdit", "MaxCompLbl", "MaxComp", "%", 100, 1000, 180, &MaxCompLbl, &MaxCompUnit},
        {&GainEdit, "GainEdit", "GainLbl", "Gain", "%", 1, 1000, 100, nullptr, nullptr},
    };
    int r = 0;
    for (const Row& row : rows) {
        auto* label = Named(new QLabel(Panel1), row.label, kSection, row.key);
        auto* edit = Named(new QSpinBox(Panel1), row.name);
        edit->setRange(row.min, row.max);
        edit->setValue(row.value);
        auto* unit = new QLabel(QString::fromUtf8(row.unit), Panel1);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        grid->addWidget(unit, r, 2);
        *row.edit = edit;
        // The spin box has just been stored in the member the row points at. Only the maximum
        // compression row also keeps its label and unit, because Ratio2EditChange enables them
        // together with its spin box.
        if (row.labelOut) {
            *row.labelOut = label;
            *row.unitOut = unit;
        }
        ++r;
    }
    auto* avg = Named(new QGroupBox(Panel1), "AvgGroup", kSection, "AvgTitle");
    auto* avgLayout = new QGridLayout(avg);
    AvgFromPeakRb = Named(new QRadioButton(avg), "AvgFromPeakRb", kSection, "AvgPeak");
    AvgCalcRb = Named(new QRadioButton(avg), "AvgCalcRb", kSection, "AvgCalc");
    AvgCalcValEdit = Named(new QSpinBox(avg), "AvgCalcValEdit");
    AvgCalcValEdit->setRange(1, 100);
    AvgCalcValEdit->setValue(75);
    auto* top = new QHBoxLayout;
    top->addWidget(Named(new QLabel(avg), "AvgStr1Lbl", kSection, "AvgStr1"));
    top->addWidget(AvgCalcValEdit);
    top->addWidget(Named(new QLabel(avg), "AvgStr2Lbl", kSection, "AvgStr2"));
    top->addStretch(1);
    avgLayout->addWidget(AvgFromPeakRb, 0, 0);
    avgLayout->addWidget(AvgCalcRb, 1, 0);
    avgLayout->addLayout(top, 2, 0);
    // After the loop r is 6, so the averaging group takes the row below the last spin box, across
    // all three columns.
    grid->addWidget(avg, r, 0, 1, 3);
    body->addWidget(Panel1);
    ModalCk = Named(new QCheckBox(this), "ModalCk", kSection, "NoModal");
    body->addWidget(ModalCk);
    SetBody(body);
    AddApplyButton();
    connect(NormEnabledCk, &QCheckBox::toggled, Panel1, &QWidget::setVisible);
    connect(Ratio2Edit, &QSpinBox::textChanged, this, [this] { Ratio2EditChange(); });
}

void TNormSettingForm::setVisible(bool visible)
{
    // Modal or not is decided before each showing.
    if (visible && !isVisible() && context_)
        setWindowModality(context_->Settings().NormModalDialog ? Qt::ApplicationModal : Qt::NonModal);
    // The modality is set before this base call shows the window; a dialog that is already visible
    // keeps the modality it opened with.
    TMainFormDialog::setVisible(visible);
}

void TNormSettingForm::showEvent(QShowEvent* event)
{
    TMainFormDialog::showEvent(event);
    if (!context_)
        return;
    const TNormParams& n = context_->Player().GetNormParams();
    // The box is labelled as not modal, so it shows the inverse of NormModalDialog, and Apply
    // writes it back inverted.
    ModalCk->setChecked(!context_->Settings().NormModalDialog);
    NormEnabledCk->setChecked(n.enabled);
    BlockEdit->setValue(static_cast<int>(n.blockSizeMilli));
    AvgVolEdit->setValue(static_cast<int>(n.avgVolume));
    Ratio1Edit->setValue(static_cast<int>(n.compRatio1));
    Ratio2Edit->setValue(static_cast<int>(n.compRatio2));
    MaxCompEdit->setValue(static_cast<int>(n.maxComp));
    GainEdit->setValue(static_cast<int>(n.gain));
    (n.avgVolFromPeak ? AvgFromPeakRb : AvgCalcRb)->setChecked(true);
    AvgCalcValEdit->setValue(static_cast<int>(n.avgVolFromVal));
    Panel1->setVisible(n.enabled);
    // Called directly because setValue emits textChanged only when the value changes, so a ratio
    // equal to the previous one would leave the row's enabled state stale.
    Ratio2EditChange();
}

void TNormSettingForm::Ratio2EditChange()
{
    // Compares the shown text, so any second ratio other than 0 keeps maximum compression enabled.
    const bool on = Ratio2Edit->text() != QLatin1String("0");
    for (QWidget* w : {static_cast<QWidget*>(MaxCompEdit), static_cast<QWidget*>(MaxCompLbl),
                       static_cast<QWidget*>(MaxCompUnit)})
        w->setEnabled(on);
}

void TNormSettingForm::Apply()
{
    if (!context_)
        return;
    context_->EditSettings().NormModalDialog = !ModalCk->isChecked();
    // Every spin box's minimum is 0 or above, so the cast to unsigned keeps each value unchanged.
    const auto value = [](const QSpinBox* edit) { return static_cast<std::uint32_t>(edit->value()); };
    context_->Player().SetNormParams(NormEnabledCk->isChecked(), value(BlockEdit), value(AvgVolEdit), value(Ratio1Edit),
                                     value(Ratio2Edit), value(MaxCompEdit), value(GainEdit), AvgFromPeakRb->isChecked(),
                                     value(AvgCalcValEdit));
}

} // namespace vantrel
