/*
 * Shows an analysis's progress as a caption, the elapsed time, a bar and a Cancel button, driven
 * by notifications that TProgressState::Apply turns into bar values and a decision to close.
 * Notify from any thread is queued to the dialog's thread, where Apply updates the widgets and
 * ends the dialog on a closing code. The user's ways of closing only ask the player to cancel, so
 * the dialog goes away only when the worker reports the end. For analyses on another thread,
 * TProgressRelay builds the dialog on the parent's thread and blocks the worker in ShowModal until
 * a closing notification arrives.
 */
#include "engine/CdpProgressDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {

constexpr int kClientWidth = 358, kClientHeight = 109;
constexpr int kTimerMs = 200;
// With 200 ms ticks, 5 ticks make one second of elapsed time.
constexpr int kTicksPerSecond = 1000 / kTimerMs;

QString Text(const std::string& utf8)
{
    // Passing the size stops the conversion from depending on a terminating zero byte.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

TCdpProgressDlg::TCdpProgressDlg(TKsCdPlayer& player, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), player_(player),
      TimeLbl1(new QLabel(QStringLiteral("経過時間:"), this)), TimeLbl(new QLabel(QStringLiteral("00:00"), this)),
      ProgressBar(new QProgressBar(this)), CancelBtn(new QPushButton(tr("&Cancel"), this)), Timer(new QTimer(this))
{
    setObjectName(QStringLiteral("CdpProgressDlg"));
    setWindowTitle(QStringLiteral("TOC Analysis"));
    setModal(true);
    setFixedSize(kClientWidth, kClientHeight);
    TimeLbl1->setObjectName(QStringLiteral("TimeLbl1"));
    TimeLbl->setObjectName(QStringLiteral("TimeLbl"));
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Cancel takes no focus and never becomes the default button, so Enter does not trigger it;
    // only a click does.
    CancelBtn->setFocusPolicy(Qt::NoFocus);
    CancelBtn->setAutoDefault(false);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(kTimerMs);

    auto* time = new QHBoxLayout;
    time->addWidget(TimeLbl1);
    time->addWidget(TimeLbl);
    time->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(time);
    layout->addWidget(ProgressBar);
    layout->addLayout(buttons);

    connect(Timer, &QTimer::timeout, this, &TCdpProgressDlg::TimerTimer);
    // Cancel only asks the player to stop; the dialog stays open until the closing notification.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { player_.CancelDlgOperation(); });
}

TCdpProgressDlg::~TCdpProgressDlg() = default;

AnalysisProgressFactory TCdpProgressDlg::Factory(QWidget* parent)
{
    // Each call makes a new dialog for the given player under the captured parent.
    return [parent](TKsCdPlayer& player) { return std::make_unique<TCdpProgressDlg>(player, parent); };
}

namespace {

// The dialog of an analysis that runs on a worker: every call that touches the dialog is
// posted to its thread, and ShowModal waits, on the worker, for the closing notification.
class TProgressRelay final : public IAnalysisProgress {
public:
    TProgressRelay(TKsCdPlayer& player, QWidget* parent) : player_(player), parent_(parent) {}
    ~TProgressRelay() override
    {
        // The deletion runs on the dialog's thread, after any Apply already queued to the same
        // object. If the dialog was never made or is already gone, the pointer is null and
        // deleting it does nothing.
        Post([dialog = dialog_] { delete dialog->data(); });
    }
    TProgressRelay(const TProgressRelay&) = delete;
    TProgressRelay& operator=(const TProgressRelay&) = delete;

    void Prepare(const std::string& caption, const std::string& elapsedLabel, const TDlgFont& font) override
    {
        // The relay may be gone when this runs: it takes nothing of it but shared parts.
        Post([player = &player_, parent = parent_, dialog = dialog_, caption, elapsedLabel, font, closed = closed_] {
            // A closing notification may have been applied before this call runs.
            if (*closed)
                return; // the analysis ended before the dialog could be shown
            *dialog = new TCdpProgressDlg(*player, parent);
            (*dialog)->setModal(false);
            (*dialog)->Prepare(caption, elapsedLabel, font);
            (*dialog)->show();
        });
    }
    void ShowModal() override
    {
        std::unique_lock lock(mutex_);
        // Blocks the worker until a closing Notify sets closedSeen_; if one was already sent, it
        // returns at once.
        closedChanged_.wait(lock, [this] { return closedSeen_; });
    }
    void Notify(int code, int value) override
    {
        // These three codes end the analysis; any other code only updates the dialog.
        const bool closes = code == anFailed || code == anFinished || code == anCancelled;
        Post([dialog = dialog_, code, value, closes, closed = closed_] {
            if (closes)
                *closed = true;
            if (*dialog)
                (*dialog)->Apply(code, value);
        });
        // The Apply is posted before the worker is released, so the deletion that the relay's
        // destructor posts is queued behind it.
        if (closes) {
            std::scoped_lock lock(mutex_);
            closedSeen_ = true;
            closedChanged_.notify_all();
        }
    }

private:
    // The call is queued to parent_ and runs on parent_'s thread.
    void Post(std::function<void()> call) { QMetaObject::invokeMethod(parent_, std::move(call), Qt::QueuedConnection); }

    TKsCdPlayer& player_;
    QWidget* parent_;
    // Touched only on the dialog's thread, in the posted calls.
    std::shared_ptr<QPointer<TCdpProgressDlg>> dialog_ = std::make_shared<QPointer<TCdpProgressDlg>>();
    // The posted calls share this pointer and dialog_, so they still reach the dialog and the flag
    // after the relay is gone.
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
    std::mutex mutex_;
    std::condition_variable closedChanged_;
    // Guarded by mutex_; it is the worker-side counterpart of closed_.
    bool closedSeen_ = false;
};

} // namespace

AnalysisProgressFactory TCdpProgressDlg::RelayFactory(QWidget* parent)
{
    return [parent](TKsCdPlayer& player) -> std::unique_ptr<IAnalysisProgress> {
        // parent is dereferenced, so it must not be null. On its own thread the dialog is used
        // directly and runs modally; from any other thread the relay is used.
        if (QThread::currentThread() == parent->thread())
            return std::make_unique<TCdpProgressDlg>(player, parent);
        return std::make_unique<TProgressRelay>(player, parent);
    };
}

void TCdpProgressDlg::Prepare(const std::string& caption, const std::string& elapsedLabel, const TDlgFont& font)
{
    // The state is reset so each analysis starts fresh. Both caption fields supply the title that
    // showEvent and the timer set.
    state_ = TProgressState{};
    state_.baseCaption = state_.caption = caption;
    setWindowTitle(Text(caption));
    TimeLbl1->setText(Text(elapsedLabel));
    QFont qfont = this->font();
    // An empty name or a size of zero or less keeps the current family or size. The style flags
    // are always applied.
    if (!font.Name.empty())
        qfont.setFamily(Text(font.Name));
    if (font.Size > 0)
        qfont.setPointSize(font.Size);
    qfont.setBold(font.Bold);
    qfont.setItalic(font.Italic);
    qfont.setUnderline(font.Underline);
    qfont.setStrikeOut(font.StrikeOut);
    setFont(qfont);
}

void TCdpProgressDlg::ShowModal()
{
    exec();
}

void TCdpProgressDlg::Notify(int code, int value)
{
    // Posted: the worker never touches the widgets.
    QMetaObject::invokeMethod(
        this, [this, code, value] { Apply(code, value); }, Qt::QueuedConnection);
}

void TCdpProgressDlg::Apply(int code, int value)
{
    // state_.Apply folds the notification into the bar values and reports whether it ends the
    // dialog.
    const bool closes = state_.Apply(code, value);
    ProgressBar->setMaximum(state_.barMax);
    ProgressBar->setValue(state_.barPos);
    if (closes) {
        Timer->stop();
        // From here on, closeEvent accepts instead of cancelling.
        closing_ = true;
        // Only a finished analysis counts as accepted; failure and cancel reject.
        done(code == anFinished ? QDialog::Accepted : QDialog::Rejected);
    }
}

void TCdpProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog is centred on the parent's screen, or on the primary screen without a parent. It
    // is not moved if neither is available.
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowTitle(Text(state_.baseCaption));
    ticks_ = seconds_ = 0;
    ShowElapsed();
    // The bar restarts empty, at 0 of 1, until a notification sets its range.
    state_.barMax = 1;
    state_.barPos = 0;
    ProgressBar->setMaximum(1);
    ProgressBar->setValue(0);
    Timer->start();
}

void TCdpProgressDlg::TimerTimer()
{
    // The title follows the caption the notifications leave in state_ and is refreshed on each 200
    // ms tick.
    setWindowTitle(Text(state_.caption));
    // Every fifth tick adds a second, so ticks 5, 10 and 15 give 1, 2 and 3 seconds.
    if (++ticks_ % kTicksPerSecond == 0)
        ++seconds_;
    ShowElapsed();
}

void TCdpProgressDlg::ShowElapsed()
{
    // Shows minutes and seconds with at least two digits each, so 125 seconds shows as 02:05.
    TimeLbl->setText(QString::asprintf("%.2d:%.2d", seconds_ / 60, seconds_ % 60));
}

void TCdpProgressDlg::reject()
{
    // Escape cancels the analysis; the worker closes the dialog when it has stopped.
    player_.CancelDlgOperation();
}

void TCdpProgressDlg::closeEvent(QCloseEvent* event)
{
    // Only a close after a closing notification goes through. Any other close request asks for a
    // cancel and is ignored.
    if (closing_) {
        event->accept();
        return;
    }
    player_.CancelDlgOperation();
    event->ignore();
}

} // namespace vantrel
