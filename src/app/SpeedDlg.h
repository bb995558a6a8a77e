// The speed window: the speed presets (which run the main window's speed actions) and
// one of three slider rows that set a free speed factor: normal (percent with a knee at
// 200), fine (tenths of a percent) and cent (a pitch interval). A pop-up menu chooses the
// row. It drives the player only through SetSpeedEx. User-interface thread only.
#pragma once

#include "app/WindowBase.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;

namespace vantrel {

class TAppContext;

class TSpeedDlg : public TToolWindow {
    Q_OBJECT
public:
    static constexpr int kNormalWidth = 385;

    explicit TSpeedDlg(TKsCdPlayer& player);

    // Start-up with the main window's settings and speed actions.
    void SetContext(TAppContext& context);
    void TakeSettings(TMainSettings& s) const;

    void RefreshSpeedPreset();
    void SpeedCmbChange();
    // The three modes; the pop-up entries toggle fine and cent.
    void SetFineMode(bool on);
    void SetCentMode(bool on);
    bool FineMode() const { return fine_; }
    bool CentMode() const { return cent_; }
    // The factor the rows last set (or were placed from).
    double Factor() const { return factor_; }

protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowRow(int row); // 0 normal, 1 fine, 2 cent
    void PlaceRows();
    void RowChanged(int row);
    void RememberWidth();

    TKsCdPlayer& player_;
    TAppContext* context_ = nullptr;
    QComboBox* speedCmb_ = nullptr;
    QWidget* panels_[3] = {};
    QSlider* bars_[3] = {};
    QLabel* labels_[3] = {};
    QMenu* precPop_ = nullptr;
    QAction* popPrecise_ = nullptr;
    QAction* popCent_ = nullptr;
    bool fine_ = false, cent_ = false;
    int fineWidth_ = kNormalWidth, centWidth_ = kNormalWidth;
    double factor_ = 1.0;
    bool placing_ = false;
};

} // namespace vantrel
