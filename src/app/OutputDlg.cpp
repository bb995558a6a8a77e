/*
 * Shows and edits the format settings of one output kind, chosen by the target number. Targets 0
 * to 2 read and write the pending output values given through SetValues, and target 3 reads and
 * writes the WAV writer's values. Each showing calls FormShow, which loads the target's values and
 * enables only the controls that kind uses. OK runs OkBtnClick, which writes the values back and
 * keeps the dialog open when a typed ASIO value fails its range check. Ac3CkClick and
 * EnableAsioControls keep the enabled states consistent between these steps.
 */
#include "app/OutputDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantrel {

// A format's list index is the value stored in the settings. The priority list's index is the
// stored ASIO priority plus 2, so "Normal" is priority 0.
const char* const kFormatNames[6] = {"INT8", "INT16", "INT24", "INT32", "FLOAT32", "FLOAT64"};
const char* const kPriorityNames[6] = {"Lowest", "Below Normal", "Normal", "Above Normal", "Highest", "Time Critical"};

namespace {

constexpr const char* kSection = "OutSetDlg";

QComboBox* MakeList(QWidget* parent, const char* name, const char* const (&items)[6])
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromUtf8(name));
    for (const char* item : items)
        list->addItem(QString::fromUtf8(item));
    return list;
}

} // namespace

std::optional<std::int64_t> CheckedValue(const QLineEdit& edit, QLabel& errorLabel, const QString& reason)
{
    // An edit without a registered range gives nothing and leaves the error label untouched.
    const TValueRange* range = FindValueRange(edit.objectName().toStdString());
    if (!range)
        return std::nullopt;
    const auto value = ParseInRange(edit.text().toStdString(), *range);
    if (!value) {
        // With a range of 1 .. 100 and the text 500, the label reads "<reason> 500 (1 .. 100)".
        errorLabel.setText(QStringLiteral("%1 %2 (%3 .. %4)").arg(reason, edit.text()).arg(range->min).arg(range->max));
        errorLabel.show();
    }
    return value;
}

TOutputDlg::TOutputDlg() : TSettingsDialog("OutSetDlg", kSection, "Title")
{
    auto* content = new QWidget(this);
    auto* form = new QFormLayout(content);
    outFormatLbl_ = new QLabel(content);
    outFormatLbl_->setObjectName(QStringLiteral("OutFormatLbl"));
    outFmtCmb_ = MakeList(content, "OutFmtCmb", kFormatNames);
    form->addRow(outFormatLbl_, outFmtCmb_);
    extensibleCk_ = new QCheckBox(content);
    extensibleCk_->setObjectName(QStringLiteral("ExtensibleCk"));
    ac3Ck_ = new QCheckBox(content);
    ac3Ck_->setObjectName(QStringLiteral("Ac3Ck"));
    ac3_48kCk_ = new QCheckBox(content);
    ac3_48kCk_->setObjectName(QStringLiteral("Ac3_48kCk"));
    for (QCheckBox* box : {extensibleCk_, ac3Ck_, ac3_48kCk_})
        form->addRow(box);
    connect(ac3Ck_, &QCheckBox::clicked, this, [this] { Ac3CkClick(); });

    asioGroup_ = new QGroupBox(QStringLiteral(" ASIO "), content);
    asioGroup_->setObjectName(QStringLiteral("AsioGroup"));
    auto* asio = new QFormLayout(asioGroup_);
    auto* bufLbl = new QLabel(asioGroup_);
    bufLbl->setObjectName(QStringLiteral("AsioBufSizeLbl"));
    bufSizeEdit_ = new QLineEdit(asioGroup_);
    bufSizeEdit_->setObjectName(QStringLiteral("Edit1"));
    auto* shiftLbl = new QLabel(asioGroup_);
    shiftLbl->setObjectName(QStringLiteral("AsioChShiftLbl"));
    chShiftEdit_ = new QLineEdit(asioGroup_);
    chShiftEdit_->setObjectName(QStringLiteral("Edit2"));
    directMonitorCk_ = new QCheckBox(asioGroup_);
    directMonitorCk_->setObjectName(QStringLiteral("AsioDirectMonitorCk"));
    auto* priorityLbl = new QLabel(asioGroup_);
    priorityLbl->setObjectName(QStringLiteral("AsioPriorityLbl"));
    asioPriorityCmb_ = MakeList(asioGroup_, "AsioPriorityCmb", kPriorityNames);
    asio->addRow(bufLbl, bufSizeEdit_);
    asio->addRow(shiftLbl, chShiftEdit_);
    asio->addRow(directMonitorCk_);
    asio->addRow(priorityLbl, asioPriorityCmb_);
    form->addRow(asioGroup_);
    errorLbl_ = new QLabel(content);
    errorLbl_->setObjectName(QStringLiteral("ErrorLbl"));
    errorLbl_->setStyleSheet(QStringLiteral("color: #c00000"));
    errorLbl_->hide();
    form->addRow(errorLbl_);
    // The content goes above whatever the base dialog's layout already holds; the cast relies on
    // that layout being vertical.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, content);
    // The dialog stays at least as large as its contents, so showing the error label enlarges it.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);

    // Pairs each text key with the control it labels. The ASIO labels have no member, so they are
    // captured by pointer.
    const std::pair<const char*, std::function<void(const QString&)>> texts[] = {
        {"OutFormat", [this](const QString& t) { outFormatLbl_->setText(t); }},
        {"Extensible", [this](const QString& t) { extensibleCk_->setText(t); }},
        {"Ac3Enabled", [this](const QString& t) { ac3Ck_->setText(t); }},
        {"Ac3Force48k", [this](const QString& t) { ac3_48kCk_->setText(t); }},
        {"AsioBufSize", [bufLbl](const QString& t) { bufLbl->setText(t); }},
        {"AsioChShift", [shiftLbl](const QString& t) { shiftLbl->setText(t); }},
        {"AsioDMonitor", [this](const QString& t) { directMonitorCk_->setText(t); }},
        {"AsioPriority", [priorityLbl](const QString& t) { priorityLbl->setText(t); }},
    };
    for (const auto& [key, apply] : texts)
        bindings_.Add(kSection, key, apply);

    // OK checks the typed values before the dialog closes.
    disconnect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // OK now closes the dialog only when OkBtnClick accepts the values; on false the dialog stays
    // open with the reason shown.
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        if (OkBtnClick())
            accept();
    });
}

void TOutputDlg::ApplyLanguage(const TLanguageTexts& texts)
{
    TSettingsDialog::ApplyLanguage(texts);
    // This caption is kept as the reason text for CheckedValue's messages.
    outOfRange_ = Caption(texts, "General", "OutOfRange");
}

void TOutputDlg::showEvent(QShowEvent* event)
{
    // The controls are filled before the base class shows the dialog.
    FormShow();
    TSettingsDialog::showEvent(event);
}

void TOutputDlg::EnableAsioControls(bool on)
{
    asioGroup_->setEnabled(on);
    if (!on) {
        bufSizeEdit_->setText(QStringLiteral("0"));
        chShiftEdit_->setText(QStringLiteral("0"));
        directMonitorCk_->setChecked(false);
        // Index 2 is "Normal", which is stored as priority 0.
        asioPriorityCmb_->setCurrentIndex(2);
    }
}

void TOutputDlg::FormShow()
{
    errorLbl_->hide();
    // The WAV writer's values come alone, from the general settings.
    static const TOutputPending kNone{};
    // Nothing is loaded without the WAV values. Without output values, loading goes on only for
    // the WAV writer, which then reads the defaults in kNone.
    if (!disk_ || (!output_ && target_ != 3))
        return;
    const TOutputPending& o = output_ ? *output_ : kNone;
    // Both tables are indexed by target_, which SetTarget keeps within 0..3. ASIO has no
    // extensible switch and reads false.
    const int format[] = {o.Output.WaveOutputFormat, o.Output.DxOutputFormat, o.Output.AsioOutputFormat, disk_->Format};
    const bool extensible[] = {o.Output.WaveOutputExtensible, o.Output.DxOutputExtensible, false, disk_->Extensible};
    // A stored format outside 0..5 shows as the nearest end of the list.
    outFmtCmb_->setCurrentIndex(std::clamp(format[target_], 0, 5));
    outFmtCmb_->setEnabled(target_ != 2);
    outFormatLbl_->setEnabled(target_ != 2);
    extensibleCk_->setChecked(extensible[target_]);
    extensibleCk_->setEnabled(target_ != 2);
    ac3Ck_->setEnabled(target_ == 0);
    // Pass-through and its 48 kHz option apply only to target 0 and show unchecked for any other
    // target.
    ac3Ck_->setChecked(target_ == 0 && o.Output.WaveAc3Enabled);
    ac3_48kCk_->setChecked(target_ == 0 && o.Output.WaveAc3Force48k);
    if (target_ == 2) {
        EnableAsioControls(true);
        bufSizeEdit_->setText(QString::number(o.Output.AsioBufSize));
        chShiftEdit_->setText(QString::number(o.Output.AsioChShift));
        directMonitorCk_->setChecked(o.Output.AsioDirectMonitor);
        // A stored priority of -2..3 maps to list index 0..5; priority 0 gives index 2, "Normal".
        asioPriorityCmb_->setCurrentIndex(std::clamp(o.AsioPriority + 2, 0, 5));
    } else {
        EnableAsioControls(false);
    }
    // Runs last so that the AC3 box overrides the format controls' enabled state set above.
    Ac3CkClick();
}

void TOutputDlg::Ac3CkClick()
{
    // ac3Ck_ is enabled only for target 0. The else branch therefore covers targets 1 to 3 and
    // disables the format list only for ASIO.
    if (ac3Ck_->isEnabled()) {
        // Pass-through sends the encoded stream unchanged: no format to choose.
        ac3_48kCk_->setEnabled(ac3Ck_->isChecked());
        outFormatLbl_->setEnabled(!ac3Ck_->isChecked());
        outFmtCmb_->setEnabled(!ac3Ck_->isChecked());
    } else {
        ac3_48kCk_->setEnabled(false);
        outFormatLbl_->setEnabled(target_ != 2);
        outFmtCmb_->setEnabled(target_ != 2);
    }
}

bool TOutputDlg::OkBtnClick()
{
    errorLbl_->hide();
    // The WAV writer's values go only into disk_; output_ is not touched.
    if (target_ == 3) {
        if (disk_) {
            disk_->Format = outFmtCmb_->currentIndex();
            disk_->Extensible = extensibleCk_->isChecked();
        }
        return true;
    }
    if (!output_)
        return true;
    TOutputPending& o = *output_;
    switch (target_) {
    case 0:
        o.Output.WaveOutputFormat = outFmtCmb_->currentIndex();
        o.Output.WaveOutputExtensible = extensibleCk_->isChecked();
        o.Output.WaveAc3Enabled = ac3Ck_->isChecked();
        o.Output.WaveAc3Force48k = ac3_48kCk_->isChecked();
        break;
    case 1:
        o.Output.DxOutputFormat = outFmtCmb_->currentIndex();
        o.Output.DxOutputExtensible = extensibleCk_->isChecked();
        break;
    case 2: {
        // The channel shift is checked only when the buffer size passes, so the label shows a
        // single reason.
        const auto size = CheckedValue(*bufSizeEdit_, *errorLbl_, outOfRange_);
        const auto shift = size ? CheckedValue(*chShiftEdit_, *errorLbl_, outOfRange_) : std::nullopt;
        if (!size || !shift)
            return false;
        o.Output.AsioOutputFormat = outFmtCmb_->currentIndex();
        o.Output.AsioBufSize = static_cast<std::int32_t>(*size);
        o.Output.AsioChShift = static_cast<std::int32_t>(*shift);
        o.Output.AsioDirectMonitor = directMonitorCk_->isChecked();
        // List index 0..5 is stored as priority -2..3, the inverse of the mapping in FormShow.
        o.AsioPriority = asioPriorityCmb_->currentIndex() - 2;
        break;
    }
    default:
        break;
    }
    return true;
}

void TOutputDlg::EditWavFormat(TDiskPending& wav)
{
    // Clears output_, so the dialog edits no pending output values until SetValues is called
    // again.
    output_ = nullptr;
    disk_ = &wav;
    SetTarget(3);
    // exec blocks until the dialog closes. By then OK has written into wav, while Cancel leaves it
    // as it was.
    exec();
}

} // namespace vantrel
