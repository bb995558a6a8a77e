// The general settings: loading and checking tracks, the tray, hidden tracks, CD+G, the
// desktop associations and the disk writer. Shows the values when it opens and writes
// them back on OK; an association is written only when its box changed.
#pragma once

#include <functional>

#include "app/WindowBase.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vantrel {

class TGeneralSettingForm : public TMainFormDialog {
public:
    TGeneralSettingForm();
    // Opens the output settings of the WAV file writer (format and extensible flag).
    std::function<void()> OnOutputFormat;
    // The executable the desktop associations start.
    std::string Program() const;
    // The WAV writer's format (0 .. 5) and extensible flag as the output dialog edits them
    // until OK hands them to the player.
    std::int32_t& PendingWavFormat() { return pendingFormat_; }
    bool& PendingWavExtensible() { return pendingExtensible_; }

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
    std::int32_t pendingFormat_ = 1;
    bool pendingExtensible_ = false;
    QString prompts_[2];
};

} // namespace vantrel
