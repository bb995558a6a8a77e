// The general settings: loading and checking tracks, the tray, hidden tracks, CD+G, the
// desktop associations and the disk writer. Shows the values when it opens and writes
// them back on OK; an association is written only when its box changed.
#pragma once

#include <functional>

#include "app/PlayMethodValues.h"
#include "app/WindowBase.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vantrel {

class TGeneralSettingForm : public TMainFormDialog {
public:
    TGeneralSettingForm();
    // Opens the output settings of the WAV file writer on the values it is given (format
    // and extensible flag).
    std::function<void(TDiskPending&)> OnOutputFormat;
    // The executable the desktop associations start.
    std::string Program() const;
    // The WAV writer's format (0 .. 5) and extensible flag as the output dialog edits them
    // until OK hands them to the player.
    TDiskPending& PendingWav() { return wav_; }

protected:
    void showEvent(QShowEvent* event) override;
    void Apply() override;

private:
    void AutoLoadCkClick();
    void Browse(QLineEdit* edit, const char* promptKey);

    QCheckBox *AutoLoadCk, *DefCheckCk, *AutoPlayCk, *RestoreCk, *TrayAlwaysCk, *TrayAtRunCk, *TrayClickCk, *PauseCk;
    QRadioButton *HdnTrkAsTrkZero, *HdnTrkCombine;
    QCheckBox *CdgCk, *AsoDiscCk, *AsoCdaCk, *DiskWriteCk;
    QLineEdit *BmpDirEdit, *FolderEdit;
    TDiskPending wav_;
    QString prompts_[2];
};

} // namespace vantrel
