// The track list window: one row with a check box per track of every loaded disc, in the
// order the list order plays them, a button per drive to load or unload its disc, and the
// commands that check, duplicate, shuffle, sort and move rows. It owns every row's track;
// the main window plays from it through the play-order choice.
#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/PlayOrder.h"
#include "app/TrackPosition.h"
#include "app/WindowBase.h"
#include "session/TrackRows.h"

class QFont;
class QLineEdit;
class QMenu;
class QTableView;
class QVBoxLayout;
class QToolBar;
class QToolButton;

namespace vantrel {

struct TMainSettings;
class TPlaybackController;

// The rows of the playback controller as the table shows them: the model is told of every
// change to them and asks them for what it shows.
class TTrackListModel : public QAbstractTableModel, private IRowsWatcher {
    Q_OBJECT
public:
    static constexpr int kColumns = 6;
    ~TTrackListModel() override;

    // The rows shown from now on (null: none).
    void Show(TTrackRows* rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return rows_ ? rows_->Count() : 0; }
    bool Checked(int row) const { return rows_ && rows_->Checked(row); }
    TTrackInfo* Track(int row) const { return rows_ ? rows_->Track(row) : nullptr; }
    int IndexOf(const TTrackInfo* track) const { return rows_ ? rows_->IndexOf(track) : -1; }
    void Append(TTrackInfo track, bool checked);
    void SetChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    void RemoveDrive(const std::string& drive);
    void Exchange(int a, int b);
    // Sorts every row by a column (a stable exchange sort, check marks carried along).
    void SortBy(int column, bool ascending);
    // The column's text of a row, as shown.
    static QString Text(TTrackInfo& track, int column);

private:
    void BeginInsert(int first, int last) override { beginInsertRows({}, first, last); }
    void EndInsert() override { endInsertRows(); }
    void BeginRemove(int first, int last) override { beginRemoveRows({}, first, last); }
    void EndRemove() override { endRemoveRows(); }
    void Changed(int first, int last, bool checks) override;
    void Detach() override;

    TTrackRows* rows_ = nullptr;
};

// The track position dialog: a row's start and end as frames and as minutes:seconds:frames,
// each with a button up and down; OK writes them into the row, Cancel leaves it.
class TPositionDlg : public TSettingsDialog {
    Q_OBJECT
public:
    TPositionDlg();
    ~TPositionDlg() override;
    // Shows the row's start and end; accepting writes them back.
    void Open(TTrackInfo& row);
    TTrackPosition& Position() { return *position_; }

protected:
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void Take(QLineEdit* edit);

    TTrackInfo* row_ = nullptr;
    std::unique_ptr<TTrackPosition> position_;
    QLineEdit *startFrames_, *startMsf_, *endFrames_, *endMsf_, *lengthFrames_, *lengthMsf_;
};

class TPlayListForm : public TToolWindow {
    Q_OBJECT
public:
    explicit TPlayListForm(TKsCdPlayer& player);
    ~TPlayListForm() override;

    // The main window's settings (fonts, widths, how rows are checked).
    void UseSettings(TMainSettings& settings, std::string settingsDir);
    // The controller whose rows the list shows and whose drives its buttons load.
    void UseController(TPlaybackController& controller);
    // The controller loaded or let go of a drive: its button follows.
    void ShowDriveLoaded(const std::string& drive, bool loaded);
    // Opens the disc information editor for the disc in the drive.
    std::function<void(const std::string& drive)> EditDisc;

    void ApplyLanguage(const TLanguageTexts& texts) override;

    bool LoadDrive(const std::string& drive);
    bool UnloadDrive(const std::string& drive);
    bool ToggleDrive(const std::string& drive);
    // Reads the disc's table of contents and adds its rows; false (nothing added) when the
    // table cannot be read.
    bool LoadDisc(const std::string& drive, bool check, bool hidden, bool whole, bool manual);
    void PlayDriveTrack(const std::string& drive, int number);
    void PlayRow(int row);
    // The loaded drives in button order, joined without separator.
    std::string SelectedDrivesText() const;
    bool IsLoaded(const std::string& drive) const;
    // The album title each loaded drive's disc carries (empty when unknown).
    std::string AlbumOf(const std::string& drive) const;

    TTrackListModel& Model() { return model_; }
    int RowCount() const { return model_.Count(); }
    TTrackInfo* Row(int index) const { return model_.Track(index); }
    int IndexOf(const TTrackInfo* row) const { return model_.IndexOf(row); }
    int Selected() const;
    void Select(int row);
    // The table of rows, made on first use.
    QTableView& View();
    // Whether a point of the table's viewport lies on a row's check box.
    bool OnCheckBox(QPoint at) const;
    QToolButton* DriveButton(const std::string& drive) const;

    // Opens the track position dialog for the selected row, unless the player plays it.
    void AdjustPosition();
    TPositionDlg& PositionDlg();

    void CheckAll();
    void UnCheckAll();
    void DuplicateSelected();
    void Shuffle();
    void SortByColumn(int column);
    // The column widths back into the settings.
    void TakeColumns(TMainSettings& settings) const;

signals:
    // A drive was loaded or unloaded (the main window ticks its drive menu).
    void DriveLoaded(const QString& drive, bool loaded);
    // The current row was dropped (unchecking everything clears it).
    void CurrentRowCleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The table is made for the first showing.
    void PrepareToShow() override;

private:
    void BuildDriveButtons();
    void DriveButtonClicked(const std::string& drive, bool down);
    void ShowDriveMenu(const std::string& drive, const QPoint& at);
    void ShowListMenu(const QPoint& at);
    void PlaySelected();
    void ApplyFontAndWidths();
    // The table's font, with rows as high as its text and a little more.
    void SetListFont(const QFont& font);
    // A column width from the settings, within what the table allows.
    static int ColumnWidth(std::int64_t setting);
    bool DragTo(int row);

    TKsCdPlayer& player_;
    TPlaybackController* controller_ = nullptr;
    TMainSettings* settings_ = nullptr;
    std::string settingsDir_;
    TTrackListModel model_;
    QTableView* view_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    // The selected row while the table is not made yet; it follows rows removed before it.
    QPersistentModelIndex pendingSelection_;
    QToolBar* bar_ = nullptr;
    QMenu* driveMenu_ = nullptr;
    QMenu* listMenu_ = nullptr;
    std::string menuDrive_;
    std::vector<std::pair<std::string, QToolButton*>> driveButtons_;
    bool sortAscending_[TTrackListModel::kColumns] = {true, true, true, true, true, true};
    int dragRow_ = -1;
    bool doubleClickOnBox_ = false; // the last double click was on a row's check box
    std::mt19937 random_;
    std::unique_ptr<TPositionDlg> positionDlg_;
    const TLanguageTexts* texts_ = nullptr; // the language last applied
};

} // namespace vantrel
