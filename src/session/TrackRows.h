// The rows of the track list: a track and its check mark each, in the order list order
// plays them. The playback controller owns them; a list view watches them through
// IRowsWatcher. Exchanging two rows exchanges their contents, so a row's track keeps its
// address while the row lives (the player may be playing it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/PlayOrder.h"
#include "drive/TrackInfo.h"

namespace vantrel {

// Told around every change of the rows, as a list view needs it.
class IRowsWatcher {
public:
    virtual ~IRowsWatcher() = default;
    virtual void BeginInsert(int first, int last) = 0;
    virtual void EndInsert() = 0;
    virtual void BeginRemove(int first, int last) = 0;
    virtual void EndRemove() = 0;
    // Rows first..last changed their contents; checks only: just their check marks.
    virtual void Changed(int first, int last, bool checks) = 0;
    // The rows are going away: the watcher must not ask for them any more.
    virtual void Detach() = 0;
};

class TTrackRows final : public IPlayRows {
public:
    TTrackRows() = default;
    ~TTrackRows() override;
    TTrackRows(const TTrackRows&) = delete;
    TTrackRows& operator=(const TTrackRows&) = delete;

    void SetWatcher(IRowsWatcher* watcher) { watcher_ = watcher; }

    // IPlayRows
    int Count() const override { return static_cast<int>(rows_.size()); }
    bool Checked(int row) const override;
    bool Played(int row) const override;
    void ClearPlayed() override;
    std::string DriveOf(int row) const override;

    // Null outside the rows.
    TTrackInfo* Track(int row) const;
    int IndexOf(const TTrackInfo* track) const;
    void Append(TTrackInfo track, bool checked);
    void SetChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    void RemoveDrive(const std::string& drive);
    // Exchanges the contents and check marks of two rows.
    void Exchange(int a, int b);

private:
    struct Row {
        std::unique_ptr<TTrackInfo> track;
        bool checked = false;
    };
    bool Valid(int row) const { return row >= 0 && row < Count(); }

    std::vector<Row> rows_;
    IRowsWatcher* watcher_ = nullptr;
};

} // namespace vantrel
