/*
 * Names the files that saved CD+G pictures go to, and builds and runs the CD+G window. SetContext
 * points the player's OnCdgRead at TakePacks. TakePacks passes the packs to ShowPacks, which has
 * the decoder draw them into canvas_, and TScreen paints canvas_ on the screen. FitPicture keeps
 * canvas_ the size the sizeable mode and the window call for. It does nothing until PrepareToShow
 * first sets shown_, so canvas_ stays 0 x 0 until the window is shown.
 */
#include "app/CdgDisplay.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"
#include "engine/WavFileName.h"
#include "session/CdgFile.h"

namespace vantrel {

namespace {

constexpr const char* kSection = "CdgForm";
constexpr int kNativeWidth = TKsCdgDecoder::kScreenWidth, kNativeHeight = TKsCdgDecoder::kScreenHeight;
// The black frame of the panel around the picture: 5 pixels left and above, 6 right and below.
constexpr int kFrameBefore = 5, kFrameAfter = TCdgDisplay::kFrame - kFrameBefore;
// The highest counter a picture name can take, so there are at most 1000 names per title (000 to
// 999).
constexpr int kLastCounter = 999;

// Errors are ignored, so a path that cannot be checked counts as missing and its name is used.
bool Exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// For multiple 2 with a 300 x 216 picture: 600 + 11 by 432 + 11, that is 611 x 443.
QSize WindowSizeOf(int multiple)
{
    return {kNativeWidth * multiple + TCdgDisplay::kFrame, kNativeHeight * multiple + TCdgDisplay::kFrame};
}

} // namespace

std::string CdgPictureFileName(std::string_view bmpDir, std::string_view album, std::string_view title)
{
    if (bmpDir.empty())
        return {};
    std::string folder(bmpDir);
    // An empty album adds no folder level, so the title then sits directly in bmpDir.
    if (const std::string albumPath = SafeRelativePath(album); !albumPath.empty())
        folder += "/" + albumPath;
    const std::string base = folder + "/" + SafeRelativePath(title);
    // The title's own sub-folders too, when it has any.
    const std::filesystem::path parent = std::filesystem::path(base).parent_path();
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    // create_directories may fail without harm when the folder already exists; only a missing
    // folder gives up.
    if (!std::filesystem::is_directory(parent, error))
        return {};
    std::string name;
    for (int counter = 0; counter <= kLastCounter; ++counter) {
        char number[8];
        // "%.3d" pads to three digits: counter 7 gives "007", so the name is base + "007.bmp".
        std::snprintf(number, sizeof number, "%.3d", counter);
        name = base + number + ".bmp";
        if (!Exists(name))
            break;
    }
    return name; // the 999 file when every one exists
}

// The paint box: copies the picture the decoder drew; everything else is the panel's black.
class TCdgDisplay::TScreen : public QWidget {
public:
    TScreen(const TCdgRgbCanvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas)
    {
        setObjectName(QStringLiteral("CdgScreen"));
        // The widget paints every pixel itself, so Qt does not clear it first; that is why
        // paintEvent fills it black before drawing.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The image wraps the canvas pixels without copying them, with 4 bytes per pixel per row.
        // A 0 x 0 canvas, before the first showing, leaves only the black fill.
        const QImage picture(reinterpret_cast<const uchar*>(canvas_.Pixels()), canvas_.Width(), canvas_.Height(),
                             canvas_.Width() * 4, QImage::Format_RGB32);
        p.fillRect(rect(), Qt::black);
        p.drawImage(QRect(0, 0, canvas_.Width(), canvas_.Height()), picture);
    }

private:
    const TCdgRgbCanvas& canvas_;
};

TCdgDisplay::TCdgDisplay(TKsCdPlayer& player) : TToolWindow("CdgForm", "MainForm", "FileCdg"), player_(player)
{
    // A frameless window has no title bar or borders, so mousePressEvent does the moving and
    // sizing itself.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("Panel1"));
    panel_->setAutoFillBackground(true);
    QPalette black = panel_->palette();
    black.setColor(QPalette::Window, Qt::black);
    panel_->setPalette(black);
    outer->addWidget(panel_);
    auto* inner = new QVBoxLayout(panel_);
    // These margins are the 5 and 6 pixel frame that mousePressEvent treats as the sizing edges.
    inner->setContentsMargins(kFrameBefore, kFrameBefore, kFrameAfter, kFrameAfter);
    screen_ = new TScreen(canvas_, panel_);
    inner->addWidget(screen_);
    BuildMenu();

    // A window that cannot make its picture stays black.
    decoder_.Attach(&canvas_);
    decoder_.SetEasyScroll(true);
    // Fixes the window at the 1x size; the picture is not fitted yet because shown_ is still
    // false.
    SetSizeable(false);
}

TCdgDisplay::~TCdgDisplay() = default;

void TCdgDisplay::BuildMenu()
{
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("CdgPopup"));
    sizeMenu_ = popup_->addMenu(QString());
    sizeMenu_->setObjectName(QStringLiteral("SizeMItem"));
    bindings_.Add(kSection, "Size", [this](const QString& t) { sizeMenu_->setTitle(t); });
    // Every menu entry is made checkable and gets its text from the language binding under its own
    // key. The three plain commands are made uncheckable again afterwards.
    const auto make = [this](QMenu* menu, const char* name, const char* key, auto&& run) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromUtf8(name));
        action->setCheckable(true);
        bindings_.Add(kSection, key, [action](const QString& t) { action->setText(t); });
        connect(action, &QAction::triggered, this, run);
        menu->addAction(action);
        return action;
    };
    size1_ = make(sizeMenu_, "Size1", "Size1", [this] { SetWindowSize(1); });
    size2_ = make(sizeMenu_, "Size2", "Size2", [this] { SetWindowSize(2); });
    size3_ = make(sizeMenu_, "Size3", "Size3", [this] { SetWindowSize(3); });
    sizeFix_ = make(sizeMenu_, "SizeFix", "SizeFix", [this] { SetSizeable(!sizeable_); });
    sizeMax_ = make(sizeMenu_, "SizeMax", "SizeMax", [this] {
        SetSizeable(true);
        ToggleMaximized();
    });
    scroll_ = make(popup_, "SettingScroll", "Scroll", [this] { SetEasyScroll(!EasyScroll()); });
    top_ = make(popup_, "SettingTop", "StayTop", [this] {
        SetStayOnTop(!StayOnTop());
        // The main window kept on top stays above this one.
        if (context_ && context_->Settings().StayOnTop)
            context_->Main().RaiseMainWindow();
    });
    popup_->addSeparator();
    save_ = make(popup_, "FileCdgBmp", "Save", [this] { SaveForTrack(false); });
    saveScaled_ = make(popup_, "FileCdgBmpEx", "SaveEx", [this] { SaveForTrack(true); });
    popup_->addSeparator();
    close_ = make(popup_, "ActClose", "Close", [this] { close(); });
    for (QAction* command : {save_, saveScaled_, close_})
        command->setCheckable(false);
    save_->setShortcut(Qt::Key_F10);
    saveScaled_->setShortcut(Qt::CTRL | Qt::Key_F10);
    // Added to this window so that F10 and Ctrl+F10 work while it has focus; SetContext adds them
    // to the main window as well.
    addAction(save_);
    addAction(saveScaled_);
}

void TCdgDisplay::SetContext(TAppContext& context)
{
    context_ = &context;
    const TMainSettings& s = context.Settings();
    SetSizeable(s.CdgSizeable);
    SetEasyScroll(s.CdgEasyScroll);
    SetStayOnTop(s.CdgStayOnTop);
    // The player raises the event through its hidden window, pumped on this thread; from
    // any other thread the packs are taken here on this one.
    player_.OnCdgRead = [this](TKsCdPlayer&, TCdgBuffer&) { QMetaObject::invokeMethod(this, [this] { TakePacks(); }); };
    connect(&context, &TAppContext::TrackStarted, this, [this] { ResetPicture(); });
    connect(&context, &TAppContext::PlayStateChanged, this, [this] {
        if (!player_.IsPlaying())
            ResetPicture();
    });
    context.Main().AddAction(save_);
    context.Main().AddAction(saveScaled_);
}

void TCdgDisplay::TakeSettings(TMainSettings& s) const
{
    s.CdgSizeable = sizeable_;
    s.CdgEasyScroll = EasyScroll();
    s.CdgStayOnTop = StayOnTop();
}

void TCdgDisplay::TakePacks()
{
    std::unique_ptr<std::uint8_t[]> packs;
    // Takes every buffered pack in one call, so packs that pile up between events are decoded
    // together.
    const std::size_t n = player_.CdgBuffer.TakeAll(packs);
    // Packs that arrive once play has stopped belong to no picture.
    if (n > 0 && player_.IsPlaying())
        ShowPacks(packs.get(), n);
}

void TCdgDisplay::ResetPicture()
{
    decoder_.Reset();
    packsShown_ = 0;
    screen_->update();
}

void TCdgDisplay::ShowPacks(const std::uint8_t* packs, std::size_t n)
{
    // Sizeable mode draws straight at the canvas size, which FitPicture keeps equal to the paint
    // box; otherwise the picture is drawn at native size.
    if (sizeable_)
        decoder_.DecodeScaled(packs, n, canvas_.Width(), canvas_.Height());
    else
        decoder_.Decode(packs, n);
    packsShown_ += n;
    screen_->update();
}

bool TCdgDisplay::SavePicture(const std::string& file) const
{
    std::ostringstream bitmap;
    std::string error;
    if (!decoder_.SaveBitmap(bitmap))
        return false;
    const std::string bytes = std::move(bitmap).str();
    return WriteFileReplacing(file, {bytes.begin(), bytes.end()}, error);
}

bool TCdgDisplay::SavePictureScaled(const std::string& file) const
{
    std::ostringstream bitmap;
    std::string error;
    const QSize size = ScreenSize();
    if (!decoder_.SaveBitmapScaled(size.width(), size.height(), bitmap))
        return false;
    const std::string bytes = std::move(bitmap).str();
    return WriteFileReplacing(file, {bytes.begin(), bytes.end()}, error);
}

std::string TCdgDisplay::SaveForTrack(bool screenSize) const
{
    const TTrackInfo* track = player_.GetCurrentTrack();
    // Without a context there is no bitmap folder setting to read, so nothing is saved.
    if (!context_ || !track)
        return {};
    const std::string file = CdgPictureFileName(context_->Settings().BmpDir, track->AlbumTitle, track->Title);
    if (file.empty())
        return {};
    // Returns the file name only when the bitmap was written.
    return (screenSize ? SavePictureScaled(file) : SavePicture(file)) ? file : std::string();
}

void TCdgDisplay::SetSizeable(bool on)
{
    sizeable_ = on;
    // Leaving sizeable mode first restores a maximised window, because the fixed 1x size cannot
    // apply while maximised.
    if (!on) {
        if (isMaximized())
            showNormal();
        setFixedSize(WindowSizeOf(1));
    } else {
        setMinimumSize(kMinWidth, kMinHeight);
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The maximum is the primary screen plus the frame, so the paint box can be as large as
        // the screen. Without a primary screen the size is left unbounded.
        const QSize largest = screen ? screen->size() + QSize(kFrame, kFrame) : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setMaximumSize(largest);
    }
    // The canvas and decoder follow the new mode at once, once the window has been shown.
    FitPicture();
}

void TCdgDisplay::SetEasyScroll(bool on)
{
    decoder_.SetEasyScroll(on);
}

void TCdgDisplay::SetStayOnTop(bool on)
{
    // Returning early avoids setting the flags and showing the window again when nothing changes.
    if (on == StayOnTop())
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show(); // changing the flags hides a window
}

bool TCdgDisplay::StayOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

int TCdgDisplay::SizeMultiple() const
{
    if (!sizeable_ || isMaximized())
        return 0;
    // Compares the exact window size, so any manual resize or a maximised window gives 0 and no
    // size entry is checked.
    for (int multiple = 1; multiple <= 3; ++multiple)
        if (size() == WindowSizeOf(multiple))
            return multiple;
    return 0;
}

QSize TCdgDisplay::ScreenSize() const
{
    // expandedTo keeps the size at least 1 x 1 even if the window is smaller than the frame.
    return (size() - QSize(kFrame, kFrame)).expandedTo(QSize(1, 1));
}

void TCdgDisplay::SetWindowSize(int multiple)
{
    // Picking a size turns sizeable mode on first, since a fixed window would keep the 1x size.
    SetSizeable(true);
    if (isMaximized())
        showNormal();
    resize(WindowSizeOf(multiple));
}

void TCdgDisplay::ToggleMaximized()
{
    if (isMaximized()) {
        showNormal();
        return;
    }
    move(x() - 1, y() - 1);
    showMaximized();
}

void TCdgDisplay::PrepareToShow()
{
    if (!shown_) {
        shown_ = true;
        FitPicture();
    }
}

// The picture follows the paint box: native and 1:1 when not sizeable, else stretched to it.
void TCdgDisplay::FitPicture()
{
    if (!shown_)
        return;
    // With 1x fixed, a 611 x 443 window has a 600 x 432 paint box, but the canvas stays 300 x 216.
    // Once sizeable, the same window gives a 600 x 432 canvas.
    const QSize size = sizeable_ ? ScreenSize() : QSize(kNativeWidth, kNativeHeight);
    if (canvas_.Width() != size.width() || canvas_.Height() != size.height())
        canvas_.Resize(size.width(), size.height());
    // Redraws from the decoder's kept state, so a resize shows the current picture without new
    // packs.
    if (sizeable_)
        decoder_.RedrawScaled(size.width(), size.height());
    else
        decoder_.Redraw();
    screen_->update();
}

void TCdgDisplay::UpdateChecks()
{
    top_->setChecked(StayOnTop());
    sizeFix_->setChecked(!sizeable_);
    sizeMax_->setChecked(isMaximized());
    scroll_->setChecked(EasyScroll());
    const int multiple = SizeMultiple();
    size1_->setChecked(multiple == 1);
    size2_->setChecked(multiple == 2);
    size3_->setChecked(multiple == 3);
}

void TCdgDisplay::resizeEvent(QResizeEvent* event)
{
    TToolWindow::resizeEvent(event);
    FitPicture();
}

void TCdgDisplay::mousePressEvent(QMouseEvent* event)
{
    // Only a left press on a window with a native handle moves or sizes it; anything else goes to
    // the base class.
    if (event->button() != Qt::LeftButton || !windowHandle())
        return TToolWindow::mousePressEvent(event);
    // The frame around the picture sizes the window; any other point moves it.
    const QPoint at = event->position().toPoint();
    Qt::Edges edges;
    if (at.x() < kFrameBefore)
        edges |= Qt::LeftEdge;
    if (at.x() >= width() - kFrameAfter)
        edges |= Qt::RightEdge;
    if (at.y() < kFrameBefore)
        edges |= Qt::TopEdge;
    if (at.y() >= height() - kFrameAfter)
        edges |= Qt::BottomEdge;
    // x = 3 falls in the left frame. x at width() - 6 or beyond falls in the right frame. A corner
    // gives two edges and a diagonal resize; a fixed or maximised window is only moved.
    if (sizeable_ && !isMaximized() && edges)
        windowHandle()->startSystemResize(edges);
    else
        windowHandle()->startSystemMove();
}

void TCdgDisplay::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && sizeable_)
        ToggleMaximized();
}

void TCdgDisplay::contextMenuEvent(QContextMenuEvent* event)
{
    // Check marks are set from the current state just before the menu opens, since sizes and flags
    // can change without the menu.
    UpdateChecks();
    popup_->popup(event->globalPos() + QPoint(6, 6));
}

} // namespace vantrel
