// The output dialog: the format details of one output kind (0 ALSA "waveOut", 1
// PulseAudio "DirectSound", 2 JACK "ASIO", 3 the WAV file writer). It edits the values
// the play method dialog (or the general settings dialog, for WAV files) holds until
// their own OK; Cancel changes nothing.
#pragma once

#include <cstdint>

#include "app/PlayMethodValues.h"
#include "app/WindowBase.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace vantrel {

class TOutputDlg : public TSettingsDialog {
    Q_OBJECT
public:
    TOutputDlg();
    void ApplyLanguage(const TLanguageTexts& texts) override;

    // What the dialog edits: the pending output values, and the WAV writer's.
    void SetValues(TOutputPending* output, TDiskPending* disk)
    {
        output_ = output;
        disk_ = disk;
    }
    // kind 0..3, anything else 0.
    void SetTarget(int kind) { target_ = kind >= 0 && kind <= 3 ? kind : 0; }
    // Opens modal on the WAV writer's values (kind 3); OK writes them into wav.
    void EditWavFormat(TDiskPending& wav);
    int Target() const { return target_; }

    void FormShow();
    // Writes back the target's values; false, with the reason shown, when a typed value
    // is out of range.
    bool OkBtnClick();
    void Ac3CkClick();
    void EnableAsioControls(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TOutputPending* output_ = nullptr;
    TDiskPending* disk_ = nullptr;
    int target_ = 0;
    QLabel* outFormatLbl_ = nullptr;
    QComboBox* outFmtCmb_ = nullptr;
    QCheckBox* extensibleCk_ = nullptr;
    QCheckBox* ac3Ck_ = nullptr;
    QCheckBox* ac3_48kCk_ = nullptr;
    QGroupBox* asioGroup_ = nullptr;
    QLineEdit* bufSizeEdit_ = nullptr;
    QLineEdit* chShiftEdit_ = nullptr;
    QCheckBox* directMonitorCk_ = nullptr;
    QComboBox* asioPriorityCmb_ = nullptr;
    QLabel* errorLbl_ = nullptr;
    QString outOfRange_;
};

// Shared by both dialogs: the sample format names and the thread priority names.
extern const char* const kFormatNames[6];
extern const char* const kPriorityNames[6];
// Checks a typed value against its range (by the edit's object name); on failure shows
// "<reason> <text> (<min> .. <max>)" in errorLabel and gives nothing.
std::optional<std::int64_t> CheckedValue(const QLineEdit& edit, QLabel& errorLabel, const QString& reason);

} // namespace vantrel
