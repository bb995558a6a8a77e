// The disc information editor: the album title, artist, genre, year, the several-artists
// flag and every track's title and artist of one disc, saved into the user's database
// file. Every showing reloads the disc's record; a save that fails says so in the window
// and leaves the file as it was.
#pragma once

#include <QDialog>

#include "app/DiscEditor.h"
#include "app/LangBinding.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vantrel {

class TKsCdPlayer;
class TAppContext;

class TEditForm : public QDialog, public ILangWindow {
    Q_OBJECT
public:
    explicit TEditForm(TKsCdPlayer& player);
    void SetContext(TAppContext& context) { context_ = &context; }
    void ApplyLanguage(const TLanguageTexts& texts) override;
    const TLangBindings& LanguageBindings() const override { return bindings_; }

    void SetDisc(const TCddbParams& params, bool exact);
    // The disc in the drive, with the exact flag of its access path; false without a disc.
    bool SetDrive(const std::string& letter);
    // The edits' and the track list's font, with the character set the texts are in.
    void SetListFont(const QFont& font, int charset);

    // Saves what the window shows; false (and the window says so) when it failed.
    bool SaveBtnClick();
    const TDiscEditor& Editor() const { return editor_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadEditor();
    void ShowRow(int index);
    void TrackListClick();
    QString Shown(const std::string& bytes) const;
    std::string Typed(const QString& text) const;

    TKsCdPlayer& player_;
    TAppContext* context_ = nullptr;
    TLangBindings bindings_;
    TDiscEditor editor_;
    QString saveFailed_;
    QLineEdit *AlbumEdit, *ArtistEdit, *YearEdit, *TrkTitleEdit, *TrkArtistEdit;
    QCheckBox* CompilationCk;
    QComboBox* GenreCmb;
    QTreeWidget* TrackList;
    QLabel* StatusLbl;
};

} // namespace vantrel
