// The small modal dialog shown while the player component analyses a table of contents:
// the analysis caption with its step count, the elapsed time, a progress bar and Cancel.
// The worker's notifications are posted to the dialog's thread; only they close it.
#pragma once

#include <QDialog>

#include "engine/TocAnalysis.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vantrel {

// Created on the user-interface thread, which also runs Prepare and ShowModal; Notify
// may be called from any thread. Cancel, Escape and the window's close button ask the
// component to cancel; the dialog stays up until the worker's closing notification.
class TCdpProgressDlg : public QDialog, public IAnalysisProgress {
    Q_OBJECT
public:
    explicit TCdpProgressDlg(TKsCdPlayer& player, QWidget* parent = nullptr);
    ~TCdpProgressDlg() override;

    // A factory for TKsCdPlayer::SetProgressFactory.
    static AnalysisProgressFactory Factory(QWidget* parent = nullptr);
    // The same for analyses that may run on a worker thread: there the dialog is made and
    // shown (not modal) on parent's thread, and the worker waits for the analysis to close
    // it; on parent's thread the dialog itself runs as before.
    static AnalysisProgressFactory RelayFactory(QWidget* parent);

    void Prepare(const std::string& caption, const std::string& elapsedLabel, const TDlgFont& font) override;
    void ShowModal() override;
    void Notify(int code, int value) override;

    const TProgressState& State() const { return state_; }
    int ElapsedSeconds() const { return seconds_; }

    void reject() override;
    // Applies one notification on the dialog's thread (the relay's way in).
    void Apply(int code, int value);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void TimerTimer();
    void ShowElapsed();

    TKsCdPlayer& player_;
    QLabel* TimeLbl1;
    QLabel* TimeLbl;
    QProgressBar* ProgressBar;
    QPushButton* CancelBtn;
    QTimer* Timer;
    TProgressState state_;
    int ticks_ = 0;
    int seconds_ = 0;
    bool closing_ = false;
};

} // namespace vantrel
