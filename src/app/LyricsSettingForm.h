// The lyrics settings dialog: where lyrics files come from (one per disc or one per track,
// and their folders) and how the lyrics window shows them. It edits the "Lyrics" settings
// the lyrics window follows; OK writes them, Cancel leaves them. User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "app/WindowBase.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vantrel {

class TLyricsDisplayer;

class TLyricsSettingForm : public TSettingsDialog {
    Q_OBJECT
public:
    explicit TLyricsSettingForm(TLyricsDisplayer& lyrics);

    // The controls take the current settings (as showing the dialog does).
    void TakeSettings();
    // The controls' values written to the settings (as OK does).
    void StoreSettings();
    void accept() override;

    // Opens the folder chooser; replaceable so that tests need no desktop browser.
    std::function<bool(const std::string& prompt, std::string& folder)> ChooseFolder;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEnabled();
    void Browse(QLineEdit* edit, const QPushButton* button);

    TLyricsDisplayer& lyrics_;
    QCheckBox* useLyrics_ = nullptr;
    QWidget* panel_ = nullptr;
    QCheckBox* lyricsAuto_ = nullptr;
    QGroupBox* style_ = nullptr;
    QRadioButton* perDisc_ = nullptr;
    QRadioButton* perTrack_ = nullptr;
    QLineEdit* agPath_ = nullptr;
    QLineEdit* lyrPath_ = nullptr;
    QPushButton* browse1_ = nullptr;
    QPushButton* browse2_ = nullptr;
    QCheckBox* scrollAuto_ = nullptr;
    QCheckBox* useAtTag_ = nullptr;
    QCheckBox* useOffset_ = nullptr;
    QSpinBox* offset_ = nullptr;
    QCheckBox* useAtCharset_ = nullptr;
    QCheckBox* useAtFontName_ = nullptr;
};

} // namespace vantrel
