// The CD+G window: a borderless window, dragged by any point and sized by its edges, that
// shows the graphics of the playing track. It owns the decoder and the picture the decoder
// draws into (an off-screen RGB image, only copied when the window paints), takes the packs
// the player hands over while a track plays, and saves the picture as bitmap files. The
// picture is drawn at its native 300 x 216, or stretched to the window (1x, 2x, 3x, any
// size or maximised). User-interface thread only: packs that reach the player's event from
// another thread are taken and decoded on this one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/WindowBase.h"
#include "cdg/CdgCanvas.h"
#include "cdg/KsCdgDecoder.h"

class QAction;
class QMenu;

namespace vantrel {

class TKsCdPlayer;
class TAppContext;

// Where a picture of a track is saved: bmpDir / album / title + a three-digit counter + ".bmp",
// the first counter (000 to 999) whose file does not exist, 999 when all do. The album and
// title are made safe for file names and a "/" in them only leads into a sub-folder, never
// out of bmpDir. Creates the folders; "" when bmpDir is empty or they cannot be made.
std::string CdgPictureFileName(std::string_view bmpDir, std::string_view album, std::string_view title);

class TCdgDisplay : public TToolWindow {
    Q_OBJECT
public:
    // Window sizes: the picture's plus the panel's frame.
    static constexpr int kFrame = 11;
    static constexpr int kMinWidth = 86, kMinHeight = 65;

    explicit TCdgDisplay(TKsCdPlayer& player);
    ~TCdgDisplay() override;

    // Takes its settings from the main window and from then on follows it: the packs of the
    // player's OnCdgRead while a track plays, a clear picture when a track starts or play
    // stops. The two saving commands become the main window's too (F10, Ctrl+F10).
    void SetContext(TAppContext& context);
    // The window's own settings ("CdgScreen" Sizeable, EasyScroll, StayOnTop) as they are now.
    void TakeSettings(TMainSettings& s) const;

    void ResetPicture();
    void ShowPacks(const std::uint8_t* packs, std::size_t n);
    // The picture as a bitmap file, replacing one that exists: at its native size, or at
    // the size it is shown. False when it cannot be written.
    bool SavePicture(const std::string& file) const;
    bool SavePictureScaled(const std::string& file) const;
    // The saving commands: into the file CdgPictureFileName names for the current track;
    // nothing without a bitmap folder or a current track. The file written, or "".
    std::string SaveForTrack(bool screenSize) const;

    void SetSizeable(bool on);
    bool Sizeable() const { return sizeable_; }
    void SetEasyScroll(bool on);
    bool EasyScroll() const { return decoder_.EasyScroll(); }
    void SetStayOnTop(bool on);
    bool StayOnTop() const;
    // 1, 2 or 3 for the window sizes of those multiples (sizeable, not maximised), else 0.
    int SizeMultiple() const;

    QAction* SaveAction() const { return save_; }
    QAction* SaveScaledAction() const { return saveScaled_; }
    QMenu* PopupMenu() const { return popup_; }
    // The picture as drawn, and how many packs it shows since the last reset.
    const TCdgRgbCanvas& Picture() const { return canvas_; }
    const TKsCdgDecoder& Decoder() const { return decoder_; }
    std::uint64_t PacksShown() const { return packsShown_; }
    // The paint box's size: the picture's size on the screen.
    QSize ScreenSize() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The picture is made for the first showing.
    void PrepareToShow() override;

private:
    class TScreen;

    void BuildMenu();
    void UpdateChecks();
    void SetWindowSize(int multiple);
    void ToggleMaximized();
    void FitPicture();
    void TakePacks();

    TKsCdPlayer& player_;
    TAppContext* context_ = nullptr;
    // Empty until the window is first shown: the decoder keeps the picture's state, and a
    // window that is never shown never needs its pixels.
    TCdgRgbCanvas canvas_{0, 0};
    bool shown_ = false;
    TKsCdgDecoder decoder_;
    bool sizeable_ = false;
    std::uint64_t packsShown_ = 0;
    QWidget* panel_ = nullptr; // Panel1: black, fills the window
    TScreen* screen_ = nullptr; // CdgScreen: the paint box
    QMenu* popup_ = nullptr;
    QMenu* sizeMenu_ = nullptr;
    QAction *size1_ = nullptr, *size2_ = nullptr, *size3_ = nullptr, *sizeFix_ = nullptr, *sizeMax_ = nullptr;
    QAction *scroll_ = nullptr, *top_ = nullptr, *save_ = nullptr, *saveScaled_ = nullptr, *close_ = nullptr;
};

} // namespace vantrel
