// The database settings: the disc database file, the Winamp database, the CD-Text
// options and saving found titles into the database. Shows the main window's settings
// when it opens and writes them back on OK.
#pragma once

#include "app/WindowBase.h"

class QCheckBox;
class QLineEdit;

namespace vantrel {

class TDatabaseSettingDlg : public TMainFormDialog {
public:
    TDatabaseSettingDlg();

protected:
    void showEvent(QShowEvent* event) override;
    void Apply() override;

private:
    // newFile: the file may not exist yet (the database a save will create).
    void Browse(QLineEdit* edit, const QString& filter, bool newFile);

    QLineEdit *PathEdit, *WinampPathEdit;
    std::string shownWinamp_; // the Winamp database the box showed: the setting, or the one found
    QCheckBox *CdtextEanbledCk, *CdText2ndLngCk, *SaveToCk;
};

} // namespace vantrel
