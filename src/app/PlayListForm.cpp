/*
 * Serves the track list window: a table model that shows a controller's track rows, the window
 * with its toolbar, drive buttons and menus, and the track position dialog. The model holds no
 * rows of its own; it reads and changes them through the attached rows object, which reports each
 * insert, removal and change back through the watcher calls so the views stay current. The window
 * builds its toolbar, menus and drive buttons in its constructor, but the table itself only on
 * first use in View(). Until then the selection is kept in a persistent index and the fonts and
 * widths wait. Loading, unloading and playing are handed to the controller set by UseController;
 * without one those calls do nothing or return false.
 */
#include "app/PlayListForm.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "app/LanguageTexts.h"
#include "app/MainSettings.h"
#include "app/QtValues.h"
#include "drive/CdToc.h"
#include "engine/KsCdPlayer.h"
#include "session/PlaybackController.h"

namespace vantrel {

namespace {

constexpr const char* kSection = "ListForm";
const char* const kHeaders[TTrackListModel::kColumns] = {"   Title", "Artist", "Album", "Time", "Drive", "Track"};

// Three-way comparison of two rows by a column, using each field's operator<; negative means a
// sorts before b, zero means equal. Column 3 compares track lengths, and any column from 5 up
// compares track numbers.
int Compare(TTrackInfo& a, TTrackInfo& b, int column)
{
    const auto three = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (column) {
    case 0: return three(a.Title, b.Title);
    case 1: return three(a.Artist, b.Artist);
    case 2: return three(a.AlbumTitle, b.AlbumTitle);
    case 3: return three(a.GetLength(), b.GetLength());
    case 4: return three(a.DriveLetter, b.DriveLetter);
    default: return three(a.TrackNumber, b.TrackNumber);
    }
}

} // namespace

// --- rows ---------------------------------------------------------------------------

int TTrackListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children, and no rows are shown while no rows
    // object is attached.
    return parent.isValid() ? 0 : Count();
}

int TTrackListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QString TTrackListModel::Text(TTrackInfo& track, int column)
{
    const auto shown = [](const std::string& bytes) { return QString::fromStdString(bytes); };
    switch (column) {
    case 0: return shown(track.Title);
    case 1: return shown(track.Artist);
    case 2: return shown(track.AlbumTitle);
    case 3: return QString::fromStdString(track.GetLengthMsfText());
    case 4: return QString::fromStdString(track.DriveLetter);
    // A track number of 100 reads "All" in the Track column; every other number is shown as
    // digits.
    default: return track.TrackNumber == 100 ? QStringLiteral("All") : QString::number(track.TrackNumber);
    }
}

QVariant TTrackListModel::data(const QModelIndex& index, int role) const
{
    TTrackInfo* track = index.isValid() ? Track(index.row()) : nullptr;
    if (!track)
        return {};
    if (role == Qt::DisplayRole)
        return Text(*track, index.column());
    // Only the Title column carries the row's check box.
    if (role == Qt::CheckStateRole && index.column() == 0)
        return Checked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool TTrackListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    // Any state other than fully checked, partial included, clears the row's check.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant TTrackListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
        return QString::fromLatin1(kHeaders[section]);
    return {};
}

Qt::ItemFlags TTrackListModel::flags(const QModelIndex& index) const
{
    // No editable flag is set, so the table never opens an editor; only the check box changes
    // data.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

TTrackListModel::~TTrackListModel()
{
    // Unhooks from the rows so they stop reporting to a model that no longer exists.
    if (rows_)
        rows_->SetWatcher(nullptr);
}

void TTrackListModel::Show(TTrackRows* rows)
{
    // The reset brackets the swap so the views drop every index into the old rows and fetch the
    // new count.
    beginResetModel();
    if (rows_)
        rows_->SetWatcher(nullptr);
    rows_ = rows;
    if (rows_)
        rows_->SetWatcher(this);
    endResetModel();
}

void TTrackListModel::Detach()
{
    // Unlike Show, this leaves the rows' watcher alone and only forgets the pointer.
    beginResetModel();
    rows_ = nullptr;
    endResetModel();
}

void TTrackListModel::Changed(int first, int last, bool checks)
{
    // A change of check marks only repaints the check column's check state; any other change
    // refreshes every column of the rows.
    if (checks)
        emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole});
    else
        emit dataChanged(index(first, 0), index(last, kColumns - 1));
}

void TTrackListModel::Append(TTrackInfo track, bool checked)
{
    if (rows_)
        rows_->Append(std::move(track), checked);
}

void TTrackListModel::SetChecked(int row, bool checked)
{
    if (rows_)
        rows_->SetChecked(row, checked);
}

void TTrackListModel::SetAllChecked(bool checked)
{
    if (rows_)
        rows_->SetAllChecked(checked);
}

void TTrackListModel::RemoveDrive(const std::string& drive)
{
    if (rows_)
        rows_->RemoveDrive(drive);
}

void TTrackListModel::Exchange(int a, int b)
{
    if (rows_)
        rows_->Exchange(a, b);
}

void TTrackListModel::SortBy(int column, bool ascending)
{
    // Zero or one row is already in order.
    if (Count() < 2)
        return;
    // Bubble sort: each pass swaps neighbours that are out of order, and passes repeat until one
    // swaps nothing. Rows that compare equal are never swapped, which keeps the sort stable.
    // Example, ascending by title over B, A, C: the first pass swaps rows 0 and 1 to give A, B, C;
    // the second pass swaps nothing and the loop ends.
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (int i = 0; i + 1 < Count(); ++i) {
            const int order = Compare(*Track(i), *Track(i + 1), column);
            // Descending swaps when the first row compares less, so larger values rise to the top.
            if (ascending ? order > 0 : order < 0) {
                Exchange(i, i + 1);
                exchanged = true;
            }
        }
    }
}

// --- the window -----------------------------------------------------------------------

TPlayListForm::TPlayListForm(TKsCdPlayer& player)
    : TToolWindow("ListForm", kSection, "Title"), player_(player),
      random_(static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()))
{
    // The layout has no margins or spacing; the toolbar comes first and View() adds the table
    // below it once it is made.
    setMinimumSize(385, 155);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new QToolBar(this);
    bar_->setObjectName(QStringLiteral("ToolBar"));
    bar_->setIconSize(QSize(16, 16));
    layout->addWidget(bar_);
    layout_ = layout;

    // Each list command pairs its text key with an optional tooltip key; the bindings fill both in
    // when a language is applied.
    const std::pair<const char*, const char*> kListActions[] = {
        {"CheckAll", "HintChk"}, {"UncheckAll", "HintUnchk"}, {"Duplicate", nullptr},
        {"Position", nullptr},   {"Shuffle", nullptr},        {"Font", nullptr}};
    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    for (const auto& [key, hint] : kListActions) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(key));
        bindings_.Add(kSection, key, [action](const QString& t) { action->setText(t); });
        if (hint)
            bindings_.Add(kSection, hint, [action](const QString& t) { action->setToolTip(t); });
        listMenu_->addAction(action);
    }
    // Actions are looked up by object name, so each name must be unique among this window's
    // children.
    const auto action = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    // Only the two check commands go on the toolbar; all six appear in the list's context menu.
    bar_->addAction(action("CheckAll"));
    bar_->addAction(action("UncheckAll"));
    connect(action("CheckAll"), &QAction::triggered, this, &TPlayListForm::CheckAll);
    connect(action("UncheckAll"), &QAction::triggered, this, &TPlayListForm::UnCheckAll);
    connect(action("Duplicate"), &QAction::triggered, this, &TPlayListForm::DuplicateSelected);
    connect(action("Shuffle"), &QAction::triggered, this, &TPlayListForm::Shuffle);
    connect(action("Position"), &QAction::triggered, this, &TPlayListForm::AdjustPosition);
    connect(action("Font"), &QAction::triggered, this, [this] {
        bool ok = false;
        // Passing View().font() makes the table if it does not exist yet, so the SetListFont call
        // below always has a table.
        const QFont font = QFontDialog::getFont(&ok, View().font(), this);
        if (!ok)
            return;
        // Kept in the settings: a language change and the next start show it again.
        if (settings_)
            settings_->ListFont = FromQFont(font, settings_->ListFont);
        SetListFont(font);
    });

    driveMenu_ = new QMenu(this);
    driveMenu_->setObjectName(QStringLiteral("DriveMenu"));
    // One drive menu serves every drive: ShowDriveMenu records which drive it was opened for in
    // menuDrive_ before it pops up.
    for (const char* key : {"AddNoCk", "AddCk", "HiddenTrk", "NonStop", "Manual", "Edit"}) {
        auto* item = new QAction(this);
        item->setObjectName(QString::fromLatin1(key));
        bindings_.Add(kSection, key, [item](const QString& t) { item->setText(t); });
        driveMenu_->addAction(item);
        // The key is copied into a std::string so the lambda can compare it to the literals with
        // ==.
        connect(item, &QAction::triggered, this, [this, key = std::string(key)] {
            const bool checkDefault = settings_ ? settings_->CheckDefault : true;
            // The drive is copied first, so a later popup for another drive cannot change it
            // during the call.
            const std::string drive = menuDrive_;
            if (key == "Edit") {
                if (EditDisc)
                    EditDisc(drive);
                return;
            }
            // A drive already loaded is left as it is. AddNoCk adds its rows unchecked, AddCk
            // checked, and the other entries use the settings' default, which is checked when no
            // settings were given.
            if (controller_ && !controller_->IsLoaded(drive))
                controller_->LoadDriveAs(drive, key == "AddNoCk" ? false : key == "AddCk" ? true : checkDefault,
                                         key == "HiddenTrk", key == "NonStop", key == "Manual");
        });
    }
    // One button per drive the player reports, added to the toolbar after the two check commands.
    BuildDriveButtons();
}

TPlayListForm::~TPlayListForm() = default;

// The table is made when the window is first shown (or asked for): laying out its header
// loads fonts, which would only slow the program's start while the window stays hidden.
QTableView& TPlayListForm::View()
{
    if (view_)
        return *view_;
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("TrackList"));
    view_->setModel(&model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->setTextElideMode(Qt::ElideRight);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setObjectName(QStringLiteral("ListHdr"));
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport's mouse events pass through this window's eventFilter, which handles row
    // dragging and clicks on check boxes.
    view_->viewport()->installEventFilter(this);
    layout_->addWidget(view_);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowListMenu(at); });
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TPlayListForm::SortByColumn);
    // Column 3 (Time) opens the position dialog; a double click on any other column plays the row.
    connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on a check box only toggles it, as its clicks do.
        if (std::exchange(doubleClickOnBox_, false) || !index.isValid())
            return;
        if (index.column() == 3)
            AdjustPosition();
        else
            PlaySelected();
    });
    // The font and widths, and any selection made before the table existed, are only applied now;
    // afterwards the pending index is cleared because Selected() reads the view.
    ApplyFontAndWidths();
    Select(pendingSelection_.isValid() ? pendingSelection_.row() : -1);
    pendingSelection_ = QPersistentModelIndex();
    return *view_;
}

void TPlayListForm::PrepareToShow()
{
    View();
}

void TPlayListForm::UseSettings(TMainSettings& settings, std::string settingsDir)
{
    settings_ = &settings;
    settingsDir_ = std::move(settingsDir);
    // Until the table exists this returns at once; View() applies them when it makes the table.
    ApplyFontAndWidths();
}

void TPlayListForm::ApplyLanguage(const TLanguageTexts& texts)
{
    TToolWindow::ApplyLanguage(texts);
    texts_ = &texts;
    if (positionDlg_)
        positionDlg_->ApplyLanguage(texts);
    // The list keeps its own font and the widths the user gave its columns; the rest of the
    // window takes the language's.
    if (settings_ && view_)
        TakeColumns(*settings_);
    setFont(ToQFont(texts.Font()));
    // Runs after the window's font is set, so the table gets the list font again on top of the
    // language's font.
    ApplyFontAndWidths();
}

void TPlayListForm::ApplyFontAndWidths()
{
    if (!settings_ || !view_)
        return;
    SetListFont(ToQFont(settings_->ListFont, 10));
    const std::int64_t widths[] = {settings_->ColTitle, settings_->ColArtist, settings_->ColAlbum,
                                   settings_->ColTime,  settings_->ColDrive,  settings_->ColTrackNo};
    // Each width is clamped by ColumnWidth; the order matches the model's columns: title, artist,
    // album, time, drive, track.
    for (int i = 0; i < TTrackListModel::kColumns; ++i)
        view_->setColumnWidth(i, ColumnWidth(widths[i]));
}

void TPlayListForm::SetListFont(const QFont& font)
{
    // Requires the table to exist. Rows are 4 pixels taller than the text: a font 16 pixels high
    // gives 20-pixel rows.
    view_->setFont(font);
    view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
}

int TPlayListForm::ColumnWidth(std::int64_t setting)
{
    // Example: a stored width of 5 becomes 10, and 3000 becomes 2000.
    return static_cast<int>(std::clamp<std::int64_t>(setting, 10, 2000));
}

void TPlayListForm::TakeColumns(TMainSettings& s) const
{
    std::int64_t* widths[] = {&s.ColTitle, &s.ColArtist, &s.ColAlbum, &s.ColTime, &s.ColDrive, &s.ColTrackNo};
    // A table never made shows the widths it was given.
    for (int i = 0; i < TTrackListModel::kColumns; ++i)
        *widths[i] = view_ ? view_->columnWidth(i) : ColumnWidth(*widths[i]);
}

void TPlayListForm::BuildDriveButtons()
{
    for (int i = 0; i < player_.GetDriveCount(); ++i) {
        const std::string drive = player_.GetDriveLetter(i);
        auto* button = new QToolButton(bar_);
        // The object name uses the drive's first character only, e.g. "Drive" plus "D" for "D:".
        button->setObjectName(QString::fromStdString("Drive" + drive.substr(0, 1)));
        button->setText(QString::fromStdString(drive));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        bar_->addWidget(button);
        driveButtons_.emplace_back(drive, button);
        connect(button, &QToolButton::clicked, this, [this, drive](bool down) { DriveButtonClicked(drive, down); });
        // The drive menu only opens for a button that is not pressed, that is a drive not loaded;
        // it pops up 20 pixels below the click.
        connect(button, &QWidget::customContextMenuRequested, this, [this, drive, button](const QPoint& at) {
            if (!button->isChecked())
                ShowDriveMenu(drive, button->mapToGlobal(at + QPoint(0, 20)));
        });
    }
}

QToolButton* TPlayListForm::DriveButton(const std::string& drive) const
{
    // Linear search over the buttons in creation order; null for a drive that has no button.
    for (const auto& [letter, button] : driveButtons_)
        if (letter == drive)
            return button;
    return nullptr;
}

bool TPlayListForm::IsLoaded(const std::string& drive) const
{
    return controller_ && controller_->IsLoaded(drive);
}

std::string TPlayListForm::AlbumOf(const std::string& drive) const
{
    return controller_ ? controller_->AlbumOf(drive) : std::string();
}

void TPlayListForm::UseController(TPlaybackController& controller)
{
    controller_ = &controller;
    model_.Show(&controller.Rows());
}

void TPlayListForm::ShowDriveLoaded(const std::string& drive, bool loaded)
{
    if (QToolButton* button = DriveButton(drive))
        button->setChecked(loaded);
    // The signal is sent even when no button matches the drive.
    emit DriveLoaded(QString::fromStdString(drive), loaded);
}

void TPlayListForm::DriveButtonClicked(const std::string& drive, bool down)
{
    // The click has already toggled the button; it is then set to the real outcome. Pressing down
    // keeps it down only if loading succeeded, and releasing keeps it down if unloading failed.
    const bool loaded = down ? LoadDrive(drive) : !UnloadDrive(drive);
    if (QToolButton* button = DriveButton(drive))
        button->setChecked(loaded);
}

bool TPlayListForm::LoadDrive(const std::string& drive)
{
    return controller_ && controller_->LoadDrive(drive);
}

bool TPlayListForm::UnloadDrive(const std::string& drive)
{
    return controller_ && controller_->UnloadDrive(drive);
}

bool TPlayListForm::ToggleDrive(const std::string& drive)
{
    // False only when the drive has no button; a load or unload that fails still returns true.
    if (!DriveButton(drive))
        return false;
    if (IsLoaded(drive))
        UnloadDrive(drive);
    else
        LoadDrive(drive);
    return true;
}

bool TPlayListForm::LoadDisc(const std::string& drive, bool check, bool hidden, bool whole, bool manual)
{
    return controller_ && controller_->LoadDisc(drive, check, hidden, whole, manual);
}

void TPlayListForm::PlayRow(int row)
{
    if (controller_)
        controller_->PlayRow(row);
}

void TPlayListForm::PlayDriveTrack(const std::string& drive, int number)
{
    if (controller_)
        controller_->PlayDriveTrack(drive, number);
}

std::string TPlayListForm::SelectedDrivesText() const
{
    std::string text;
    // Example: with the buttons for "D:" and "E:" pressed, the result is "D:E:".
    for (const auto& [drive, button] : driveButtons_)
        if (button->isChecked())
            text += drive;
    return text;
}

int TPlayListForm::Selected() const
{
    // Before the table exists, the pending index gives the row, following any rows moved or
    // removed in between.
    if (!view_)
        return pendingSelection_.isValid() ? pendingSelection_.row() : -1;
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    // The table allows one selected row at most, so the first selected row is the selection.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TPlayListForm::Select(int row)
{
    // Any row outside 0 to RowCount()-1, -1 included, clears the selection.
    const bool none = row < 0 || row >= RowCount();
    if (!view_)
        pendingSelection_ = none ? QPersistentModelIndex() : QPersistentModelIndex(model_.index(row, 0));
    else if (none)
        view_->clearSelection();
    else
        view_->selectRow(row);
}

void TPlayListForm::CheckAll()
{
    model_.SetAllChecked(true);
    // After checking every row, the first row is selected when there is one.
    if (RowCount() > 0)
        Select(0);
}

void TPlayListForm::UnCheckAll()
{
    model_.SetAllChecked(false);
    // Unchecking everything also drops the current row, and the signal tells listeners so.
    emit CurrentRowCleared();
    Select(-1);
}

void TPlayListForm::DuplicateSelected()
{
    TTrackInfo* source = Row(Selected());
    if (!source)
        return;
    TTrackInfo copy;
    // The copy is marked not played and added at the end of the list, checked as the settings'
    // default says.
    copy.CopyFrom(*source);
    copy.Played = false;
    model_.Append(std::move(copy), settings_ ? settings_->CheckDefault : true);
}

void TPlayListForm::Shuffle()
{
    // Reseeded from the clock on every shuffle.
    random_.seed(static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const int count = RowCount();
    // Each position j is swapped with a row picked by the generator modulo the count, so j may
    // also be swapped with itself. Example with 3 rows: j = 0, 1, 2, each swapped with a row from
    // 0 to 2.
    for (int j = 0; j < count; ++j)
        model_.Exchange(j, static_cast<int>(random_() % static_cast<unsigned>(count)));
}

void TPlayListForm::SortByColumn(int column)
{
    if (column < 0 || column >= TTrackListModel::kColumns)
        return;
    // Each column keeps its own direction: the first click sorts ascending, and each later click
    // on that column reverses it.
    model_.SortBy(column, sortAscending_[column]);
    sortAscending_[column] = !sortAscending_[column];
}

void TPlayListForm::AdjustPosition()
{
    TTrackInfo* row = Row(Selected());
    // The row the player holds as its current track (compared by pointer) cannot be moved.
    if (!row || row == player_.GetCurrentTrack())
        return;
    PositionDlg().Open(*row);
    // The connection fires once and is then removed, so opening the dialog again does not pile up
    // handlers. When the dialog closes, the table is repainted and given the focus back.
    connect(positionDlg_.get(), &QDialog::finished, this, [this] {
        if (!view_)
            return;
        view_->viewport()->update();
        view_->setFocus();
    }, Qt::SingleShotConnection);
}

// Made on first use, in the language of that moment.
TPositionDlg& TPlayListForm::PositionDlg()
{
    if (!positionDlg_) {
        // Made on first use and then kept, so the dialog is shared by every later call.
        positionDlg_ = std::make_unique<TPositionDlg>();
        if (texts_)
            positionDlg_->ApplyLanguage(*texts_);
    }
    return *positionDlg_;
}

TPositionDlg::TPositionDlg() : TSettingsDialog("PositionDlg", "PositionDlg", "Title")
{
    auto* grid = new QGridLayout;
    // Only the editable fields get the key filter for Up and Down, and take their value when
    // editing finishes.
    const auto edit = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        if (!readOnly) {
            e->installEventFilter(this);
            connect(e, &QLineEdit::editingFinished, this, [this, e] { Take(e); });
        }
        return e;
    };
    startFrames_ = edit("FromFrames", false);
    startMsf_ = edit("FromMsf", false);
    endFrames_ = edit("ToFrames", false);
    endMsf_ = edit("ToMsf", false);
    lengthFrames_ = edit("LengthFrames", true);
    lengthMsf_ = edit("LengthMsf", true);
    const char* const keys[] = {"From", "To", "Length"};
    QLineEdit* const edits[3][2] = {{startFrames_, startMsf_}, {endFrames_, endMsf_}, {lengthFrames_, lengthMsf_}};
    for (int row = 0; row < 3; ++row) {
        auto* label = new QLabel(this);
        bindings_.Add("PositionDlg", keys[row], [label](const QString& t) { label->setText(t); });
        grid->addWidget(label, row, 0);
        grid->addWidget(edits[row][0], row, 1);
        grid->addWidget(edits[row][1], row, 2);
        // The Length row is read-only, so it gets no step buttons.
        if (row == 2)
            break;
        for (int direction : {+1, -1}) {
            auto* step = new QToolButton(this);
            step->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
            // The up button goes in column 3 and the down button in column 4.
            grid->addWidget(step, row, direction > 0 ? 3 : 4);
            connect(step, &QToolButton::clicked, this, [this, row, direction] {
                // Needs position_, which Open creates; row 0 steps the start and row 1 the end.
                row == 0 ? position_->StepStart(direction) : position_->StepEnd(direction);
                Refresh();
            });
        }
    }
    // The grid is put at the top of the dialog's own layout, which this cast takes to be a
    // QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, grid);
}

TPositionDlg::~TPositionDlg() = default;

void TPositionDlg::Open(TTrackInfo& row)
{
    row_ = &row;
    // A new position is built on each Open from the row's start, end and range addresses, all
    // turned into frames.
    position_ = std::make_unique<TTrackPosition>(AddressToFrames(row.StartAddress), AddressToFrames(row.EndAddress),
                                                 AddressToFrames(row.RangeStart), AddressToFrames(row.RangeEnd));
    Refresh();
    open();
}

void TPositionDlg::Refresh()
{
    const auto show = [](QLineEdit* frames, QLineEdit* msf, std::int64_t value) {
        // Every field is rewritten from the position, so each one shows the value the position
        // settled on.
        frames->setText(QString::fromStdString(TTrackPosition::FramesText(value)));
        msf->setText(QString::fromStdString(TTrackPosition::MsfText(value)));
    };
    show(startFrames_, startMsf_, position_->Start());
    show(endFrames_, endMsf_, position_->End());
    show(lengthFrames_, lengthMsf_, position_->Length());
}

void TPositionDlg::Take(QLineEdit* edit)
{
    if (!position_)
        return;
    const std::string text = edit->text().toStdString();
    if (edit == startFrames_)
        position_->SetStart(TTrackPosition::ParseFrames(text, position_->Start()));
    else if (edit == startMsf_)
        position_->SetStart(TTrackPosition::ParseMsf(text));
    else if (edit == endFrames_)
        position_->SetEnd(TTrackPosition::ParseFrames(text, position_->End()));
    else if (edit == endMsf_)
        position_->SetEnd(TTrackPosition::ParseMsf(text));
    // Refreshing rewrites all six fields, so a change of start or end also updates the length.
    Refresh();
}

// Up and Down in an edit step its value as the buttons do.
bool TPositionDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && position_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int direction = key == Qt::Key_Up ? 1 : -1;
            // Only the four editable fields have this filter, so any watched field other than the
            // start ones steps the end.
            if (watched == startFrames_ || watched == startMsf_)
                position_->StepStart(direction);
            else
                position_->StepEnd(direction);
            Refresh();
            // The key is consumed so the edit does not also handle it.
            return true;
        }
    }
    return TSettingsDialog::eventFilter(watched, event);
}

void TPositionDlg::accept()
{
    // Changed fields not yet taken are read first, start before end, so OK stores what the fields
    // show.
    for (QLineEdit* edit : {startFrames_, startMsf_, endFrames_, endMsf_})
        if (edit->isModified())
            Take(edit);
    if (row_ && position_) {
        row_->StartAddress = FramesToCdAddress(position_->Start());
        row_->EndAddress = FramesToCdAddress(position_->End());
        // The row is told its addresses changed only when OK is pressed; Cancel leaves the row
        // untouched.
        row_->Invalidate();
    }
    TSettingsDialog::accept();
}

void TPlayListForm::PlaySelected()
{
    const int row = Selected();
    TTrackInfo* track = Row(row);
    if (!track)
        return;
    // The row only plays if the controller first releases the track's drive.
    if (controller_ && controller_->ReleaseDrive(track->DriveLetter, false))
        controller_->PlayRow(row);
}

void TPlayListForm::ShowDriveMenu(const std::string& drive, const QPoint& at)
{
    menuDrive_ = drive;
    driveMenu_->popup(at);
}

void TPlayListForm::ShowListMenu(const QPoint& at)
{
    const QModelIndex index = view_->indexAt(at);
    // A right click on a row selects it; on empty space the selection stays and the two row
    // commands below are disabled.
    if (index.isValid())
        Select(index.row());
    for (const char* name : {"Duplicate", "Position"})
        if (QAction* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(index.isValid());
    listMenu_->popup(view_->viewport()->mapToGlobal(at));
}

// Dragging moves the dragged row one place at a time; a jump of more than one row ends
// the drag without moving anything.
bool TPlayListForm::DragTo(int row)
{
    // With no drag, no row under the cursor, or the same row, nothing moves and the drag goes on.
    if (dragRow_ < 0 || row < 0 || row == dragRow_)
        return true;
    // Example: dragging from row 2 to row 3 swaps them and the drag goes on from row 3; jumping
    // from row 2 to row 5 ends the drag.
    if (std::abs(row - dragRow_) > 1) {
        dragRow_ = -1;
        return false;
    }
    model_.Exchange(dragRow_, row);
    dragRow_ = row;
    Select(row);
    return true;
}

bool TPlayListForm::OnCheckBox(QPoint at) const
{
    const QModelIndex index = view_->indexAt(at);
    if (!index.isValid() || !(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    // Builds the same style option a check column's item is drawn with, so the style gives the
    // check indicator's rectangle inside that cell.
    QStyleOptionViewItem option;
    option.initFrom(view_);
    option.rect = view_->visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    return view_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view_).contains(at);
}

bool TPlayListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (!view_ || watched != view_->viewport())
        return TToolWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A left press within the first 15 pixels does not start a drag; elsewhere the row under
        // the press becomes the drag row, or -1 below the last row.
        if (mouse->button() == Qt::LeftButton && mouse->position().x() > 15)
            dragRow_ = view_->rowAt(static_cast<int>(mouse->position().y()));
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if ((mouse->buttons() & Qt::LeftButton) && dragRow_ >= 0)
            DragTo(view_->rowAt(static_cast<int>(mouse->position().y())));
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Remembered for the view's doubleClicked handler, which skips the double click when it
        // landed on a check box.
        doubleClickOnBox_ = OnCheckBox(static_cast<QMouseEvent*>(event)->position().toPoint());
        dragRow_ = -1;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
        // Releasing the button or leaving the viewport ends any drag.
        dragRow_ = -1;
        break;
    default:
        break;
    }
    // Every event is still passed on, so the view goes on selecting and toggling check boxes as
    // usual.
    return TToolWindow::eventFilter(watched, event);
}

void TPlayListForm::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is dropped from the comparisons so the keypad Enter counts as plain Enter;
    // the * and / shortcuts test for it separately.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ctrl && !shift && !alt) {
        PlaySelected();
    } else if (key == Qt::Key_Asterisk && ctrl && !shift && (event->modifiers() & Qt::KeypadModifier)) {
        // Ctrl with keypad * flips the selected row's check mark.
        model_.SetChecked(Selected(), !model_.Checked(Selected()));
    } else if (key == Qt::Key_Slash && ctrl && !shift && (event->modifiers() & Qt::KeypadModifier)) {
        // Ctrl with keypad / checks every row; adding Alt unchecks every row.
        alt ? UnCheckAll() : CheckAll();
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z && ctrl && !shift && !alt) {
        // Ctrl+letter toggles the drive of that letter, e.g. Ctrl+D gives "D:".
        ToggleDrive(std::string{static_cast<char>('A' + key - Qt::Key_A), ':'});
    } else if (key >= Qt::Key_0 && key <= Qt::Key_9 && ctrl && !shift) {
        const char digit = static_cast<char>('0' + key - Qt::Key_0);
        // Ctrl+digit gives a one-digit drive name; adding Alt puts a 1 in front, e.g. Ctrl+Alt+3
        // gives "13:".
        ToggleDrive(alt ? std::string{'1', digit, ':'} : std::string{digit, ':'});
    } else {
        TToolWindow::keyPressEvent(event);
    }
}

} // namespace vantrel
