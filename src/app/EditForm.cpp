/*
 * Builds a modal dialog for editing one disc's record: album, artist, genre, year, a
 * several-artists flag, and each track's title and artist. All of these are held in a TDiscEditor
 * as encoded bytes. Widgets show those bytes decoded through the editor's coding (Shown), and what
 * the user types is encoded back (Typed), so only the fields that were actually edited change.
 * Each showing reloads the editor from the settings' disc file through LoadEditor, and the track
 * list's current row drives the two track edits. SaveBtnClick writes the editor back and reports a
 * failure in a status label below the track group.
 */
#include "app/EditForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {

// Language-text section under which every caption of this window is looked up.
constexpr const char* kSection = "EditForm";

// Sets the object name and returns the same widget, so a widget can be created, named and assigned
// in one expression.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

} // namespace

TEditForm::TEditForm(TKsCdPlayer& player) : QDialog(nullptr), player_(player)
{
    setObjectName(QStringLiteral("EditForm"));
    setModal(true);
    bindings_.Add(kSection, "Title", [this](const QString& t) { setWindowTitle(t); });
    // Creates a label and registers it so that applying a language sets its text from the given
    // key.
    const auto label = [this](const char* name, const char* key) {
        auto* l = Named(new QLabel(this), name);
        bindings_.Add(kSection, key, [l](const QString& t) { l->setText(t); });
        return l;
    };
    const auto group = [this](const char* name, const char* key) {
        auto* g = Named(new QGroupBox(this), name);
        // Group titles get one space on each side of the translated text.
        bindings_.Add(kSection, key, [g](const QString& t) { g->setTitle(QLatin1Char(' ') + t + QLatin1Char(' ')); });
        return g;
    };
    auto* layout = new QVBoxLayout(this);

    QGroupBox* disc = group("DiscGroup", "DiscInfo");
    // Grid rows: row 0 has the album spanning three columns, row 1 has the artist over two columns
    // beside the several-artists box, and row 2 has genre and year side by side.
    auto* discLayout = new QGridLayout(disc);
    AlbumEdit = Named(new QLineEdit(disc), "AlbumEdit");
    ArtistEdit = Named(new QLineEdit(disc), "ArtistEdit");
    CompilationCk = Named(new QCheckBox(disc), "CompilationCk");
    bindings_.Add(kSection, "Compilation", [this](const QString& t) { CompilationCk->setText(t); });
    GenreCmb = Named(new QComboBox(disc), "GenreCmb");
    // The combo's item order is the order of EditorGenres, and LoadEditor and the activated
    // handler use the editor's GenreIndex directly as the combo index.
    for (std::string_view genre : EditorGenres())
        GenreCmb->addItem(QString::fromUtf8(genre.data(), static_cast<int>(genre.size())));
    YearEdit = Named(new QLineEdit(disc), "YearEdit");
    discLayout->addWidget(label("AlbumLbl", "Album"), 0, 0);
    discLayout->addWidget(AlbumEdit, 0, 1, 1, 3);
    discLayout->addWidget(label("ArtistLbl", "Artist"), 1, 0);
    discLayout->addWidget(ArtistEdit, 1, 1, 1, 2);
    discLayout->addWidget(CompilationCk, 1, 3);
    discLayout->addWidget(label("GenreLbl", "Genre"), 2, 0);
    discLayout->addWidget(GenreCmb, 2, 1);
    discLayout->addWidget(label("YearLbl", "Year"), 2, 2);
    discLayout->addWidget(YearEdit, 2, 3);
    layout->addWidget(disc);

    TrackList = Named(new QTreeWidget(this), "TrackList");
    TrackList->setRootIsDecorated(false);
    TrackList->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Artist"), QStringLiteral("Title")});
    TrackList->header()->setObjectName(QStringLiteral("ListHdr"));
    TrackList->setColumnWidth(0, 30);
    TrackList->setColumnWidth(1, 150);
    TrackList->setColumnWidth(2, 300);
    TrackList->setMinimumSize(490, 160);
    // Stretch factor 1 gives the track list all extra height when the dialog grows.
    layout->addWidget(TrackList, 1);

    QGroupBox* track = group("TrackGroup", "Track");
    auto* trackLayout = new QFormLayout(track);
    TrkTitleEdit = Named(new QLineEdit(track), "TrkTitleEdit");
    TrkArtistEdit = Named(new QLineEdit(track), "TrkArtistEdit");
    trackLayout->addRow(label("TrkTitleLbl", "TrkTitle"), TrkTitleEdit);
    trackLayout->addRow(label("TrkArtistLbl", "TrkArtist"), TrkArtistEdit);
    layout->addWidget(track);

    StatusLbl = Named(new QLabel(this), "StatusLbl");
    StatusLbl->setWordWrap(true);
    StatusLbl->setStyleSheet(QStringLiteral("color: #B00000"));
    layout->addWidget(StatusLbl);
    // Keeps the failure caption for SaveBtnClick; when a message is already on show, a language
    // change replaces the label's text with the new caption.
    bindings_.Add(kSection, "SaveFailed", [this](const QString& t) {
        saveFailed_ = t;
        if (!StatusLbl->text().isEmpty())
            StatusLbl->setText(t);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = Named(new QPushButton(this), "SaveBtn");
    auto* close = Named(new QPushButton(this), "CloseBtn");
    bindings_.Add(kSection, "Save", [save](const QString& t) { save->setText(t); });
    bindings_.Add(kSection, "Close", [close](const QString& t) { close->setText(t); });
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // What a person types goes into the editor as the disc's bytes; texts set by the
    // window itself do not, so untouched texts keep their bytes exactly.
    connect(AlbumEdit, &QLineEdit::textEdited, this, [this](const QString& t) { editor_.Album = Typed(t); });
    connect(ArtistEdit, &QLineEdit::textEdited, this, [this](const QString& t) { editor_.Artist = Typed(t); });
    connect(YearEdit, &QLineEdit::textEdited, this, [this](const QString& t) { editor_.Year = Typed(t); });
    // activated is emitted only for a user's choice, not for setCurrentIndex in LoadEditor, so
    // loading does not write the index back.
    connect(GenreCmb, &QComboBox::activated, this, [this](int index) { editor_.GenreIndex = index; });
    // clicked, unlike toggled, is not emitted by setChecked, so only a user click changes the
    // flag; every row and the two track edits are then redrawn from the editor.
    connect(CompilationCk, &QCheckBox::clicked, this, [this](bool on) {
        editor_.SetSeveralArtists(on);
        TrkArtistEdit->setEnabled(on);
        for (int i = 0; i < TrackList->topLevelItemCount(); ++i)
            ShowRow(i);
        TrackListClick();
    });
    connect(TrackList, &QTreeWidget::currentItemChanged, this, [this] { TrackListClick(); });
    // Both track edits write into the slot of the current row; a row of -1 (no current item) or
    // one at or past the editor's slot count is ignored.
    const auto trackEdit = [this](QLineEdit* edit, bool title) {
        connect(edit, &QLineEdit::textEdited, this, [this, title](const QString& t) {
            const int row = TrackList->indexOfTopLevelItem(TrackList->currentItem());
            if (row < 0 || row >= TDiscEditor::kTrackSlots)
                return;
            (title ? editor_.TrackTitle(row) : editor_.TrackArtist(row)) = Typed(t);
            ShowRow(row);
        });
    };
    trackEdit(TrkTitleEdit, true);
    trackEdit(TrkArtistEdit, false);
}

void TEditForm::ApplyLanguage(const TLanguageTexts& texts)
{
    bindings_.Apply(*this, texts);
}

void TEditForm::SetDisc(const TCddbParams& params, bool exact)
{
    editor_.SetDisc(params, exact);
}

bool TEditForm::SetDrive(const std::string& letter)
{
    TCdToc toc{};
    TCddbParams params;
    const int index = player_.GetDriveIndex(letter);
    // A letter the player does not know gives index -1 and fails the same way as a drive without
    // disc information.
    if (index < 0 || !player_.GetDiscInfo(letter, toc, params))
        return false;
    // The exact flag is true when the player reports either access path available for this drive.
    SetDisc(params, player_.GetAspiAvails(index) || player_.GetSptiAvails(index));
    return true;
}

void TEditForm::SetListFont(const QFont& font, int charset)
{
    // The new coding governs every later Shown and Typed call; texts already on show keep their
    // characters until the next LoadEditor.
    editor_.SetListCoding(CodingOfCharset(charset));
    for (QWidget* w : std::initializer_list<QWidget*>{AlbumEdit, ArtistEdit, YearEdit, TrkTitleEdit, TrkArtistEdit,
                                                      TrackList})
        w->setFont(font);
}

QString TEditForm::Shown(const std::string& bytes) const
{
    // Decodes the stored bytes with the editor's current coding into a std::string that
    // fromStdString reads as UTF-8.
    return QString::fromStdString(DecodeText(bytes, editor_.Coding()));
}

std::string TEditForm::Typed(const QString& text) const
{
    // toStdString gives UTF-8, which EncodeText converts into the editor's coding.
    return EncodeText(text.toStdString(), editor_.Coding());
}

void TEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs after the base show, so every opening starts from the record on file and drops unsaved
    // edits from the last showing.
    LoadEditor();
}

void TEditForm::LoadEditor()
{
    // Without a context there is no disc file, so the window shows an empty record.
    if (context_)
        editor_.Load(context_->Settings().DiscsTxt);
    else
        editor_.Clear();
    StatusLbl->clear();
    // setText does not emit textEdited, so filling the edits leaves the editor's bytes untouched.
    AlbumEdit->setText(Shown(editor_.Album));
    ArtistEdit->setText(Shown(editor_.Artist));
    YearEdit->setText(Shown(editor_.Year));
    GenreCmb->setCurrentIndex(editor_.GenreIndex);
    CompilationCk->setChecked(editor_.SeveralArtists());
    TrkArtistEdit->setEnabled(editor_.SeveralArtists());
    // Rows are numbered from 1 in column 0; ShowRow fills in artist and title once the item
    // exists.
    TrackList->clear();
    for (int i = 0; i < editor_.TrackCount(); ++i) {
        auto* item = new QTreeWidgetItem(TrackList);
        item->setText(0, QString::number(i + 1));
        ShowRow(i);
    }
    // After clear() the list has no current item, so the track edits start empty.
    TrkTitleEdit->clear();
    TrkArtistEdit->clear();
}

void TEditForm::ShowRow(int index)
{
    // topLevelItem returns null for an index without a row, so calls for rows beyond the list do
    // nothing.
    QTreeWidgetItem* item = TrackList->topLevelItem(index);
    if (!item)
        return;
    item->setText(1, Shown(editor_.TrackArtist(index)));
    item->setText(2, Shown(editor_.TrackTitle(index)));
}

void TEditForm::TrackListClick()
{
    const int row = TrackList->indexOfTopLevelItem(TrackList->currentItem());
    // Row -1 means no current item; both edits are emptied rather than reading slot -1.
    TrkTitleEdit->setText(row < 0 ? QString() : Shown(editor_.TrackTitle(row)));
    TrkArtistEdit->setText(row < 0 ? QString() : Shown(editor_.TrackArtist(row)));
}

bool TEditForm::SaveBtnClick()
{
    // With no context set, saving is not attempted and counts as failed.
    const bool saved = context_ && editor_.Save(context_->Settings().DiscsTxt, context_->Paths().settingsDir);
    // The window's own words, then the file and the system's reason.
    const QString reason = QString::fromStdString(editor_.SaveError());
    // Success empties the label; a failure shows the caption alone when the editor gives no
    // reason, otherwise the caption, a newline and the reason.
    StatusLbl->setText(saved ? QString() : reason.isEmpty() ? saveFailed_ : saveFailed_ + QLatin1Char('\n') + reason);
    // The window grows to show the whole message.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    // The dialog only grows; a shorter message leaves its height as it is.
    if (needed > height())
        resize(width(), needed);
    return saved;
}

} // namespace vantrel
