// The play method dialog: drive by drive, how audio is played and every per-drive
// setting of the player, with the process-wide output settings, in an easy and an
// advanced layout. Values are taken from the player when the dialog is shown and handed
// back only on OK; Cancel keeps only a read-speed detection and the layout switch, which
// take effect at once. User-interface thread only.
#pragma once

#include <array>
#include <map>
#include <string>

#include "app/DriveIni.h"
#include "app/PlayMethodValues.h"
#include "app/WindowBase.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace vantrel {

class TAppContext;
class TOutputDlg;

class TPlayMethodForm : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TPlayMethodForm(TKsCdPlayer& player);
    void ApplyLanguage(const TLanguageTexts& texts) override;

    // The main window's per-drive values, layout flag and stop, and the output dialog.
    void Attach(TAppContext& context, TDriveExtrasTable& extras, TOutputDlg& output);
    void TakeSettings(TMainSettings& s) const { s.AdvMode = advMode_; }

    void FormShow();
    // Hands everything to the player; false, with the reason shown, when a typed value is
    // out of range (then nothing is handed on).
    bool OkBtnClick();
    void SetAdvancedLayout(bool on);
    void AdvBtnClick();
    void SpeedBtnClick();
    bool AdvancedLayout() const { return advMode_; }

    // The pending values (for the output dialog and tests).
    TOutputPending& OutputPending() { return output_; }
    const TDrivePending& DrivePending(int index) const { return drives_[static_cast<std::size_t>(index)]; }
    // A control by its object name.
    template <class W> W* Control(const char* name) const { return findChild<W*>(QString::fromUtf8(name)); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildEasyPanel();
    void BuildAdvPanel();
    int Tab() const;
    void ShowDrivePage();
    bool StoreDrivePage();
    void FillSpeedList(int t);
    void EnableTimeOffset(bool on);
    void EnableDigitalControls(bool on);
    void UpdateSptiCheck();
    void GapCmbChange();
    void DrvTypeCmbChange();
    void SubCodeCmbChange();
    void SyncHeadCkClick();
    void OutputModeCmbChange();
    void DeviceCmbChange();
    void DevCfgBtnClick();
    QLineEdit* NumberEdit(QWidget* parent, const char* name);

    TKsCdPlayer& player_;
    TAppContext* context_ = nullptr;
    TDriveExtrasTable* extras_ = nullptr;
    TOutputDlg* outputDlg_ = nullptr;
    TDiskPending disk_; // the WAV writer's values are the general settings dialog's
    std::array<TDrivePending, 26> drives_{};
    TOutputPending output_;
    bool advMode_ = false;
    int shownTab_ = -1;
    std::map<std::string, QString> texts_; // texts that depend on the layout or the read command
    QString outOfRange_;

    QTabBar* drvTab_ = nullptr;
    QWidget* easyPanel_ = nullptr;
    QWidget* advPanel_ = nullptr;
    QPushButton* advBtn_ = nullptr;
    QLabel* errorLbl_ = nullptr;
    QRadioButton *pmMci_ = nullptr, *pmAnalog_ = nullptr, *pmDigital_ = nullptr;
    QCheckBox *sptiCk_ = nullptr, *timeOffsetCk_ = nullptr, *speedCk_ = nullptr, *useNormCk_ = nullptr,
              *useFilterCk_ = nullptr, *bcdCk_ = nullptr, *syncHeadCk_ = nullptr, *muteGapCk_ = nullptr,
              *cdgSyncCk_ = nullptr;
    QComboBox *speedCmb_ = nullptr, *outputModeCmb_ = nullptr, *deviceCmb_ = nullptr, *intFmtCmb_ = nullptr,
              *priorityCmb_ = nullptr, *tocCmb_ = nullptr, *gapCmb_ = nullptr, *gapCmb2_ = nullptr,
              *drvTypeCmb_ = nullptr, *subCodeCmb_ = nullptr;
    QPushButton *speedBtn_ = nullptr, *devCfgBtn_ = nullptr;
    QLineEdit *timeOffsetEdit_ = nullptr, *gainEdit_ = nullptr, *offsetEdit_ = nullptr, *readAtOnceEdit_ = nullptr,
              *overReadsEdit_ = nullptr, *comparesEdit_ = nullptr, *spinUpEdit_ = nullptr,
              *spinIntervalEdit_ = nullptr, *bufLengthEdit_ = nullptr, *numBufEdit_ = nullptr;
    // Controls enabled together.
    std::vector<QWidget*> timeOffsetControls_, digitalControls_, offsetControls_, scsiControls_;
    QWidget* gapLbl2_ = nullptr;
};

} // namespace vantrel
