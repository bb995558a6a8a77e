/*
 * Builds the database settings dialog in a grid: one label row and one edit-and-browse row for
 * each of the two paths, then the CD-Text group and the save box. showEvent fills the controls
 * from the settings each time the dialog is shown. It also remembers which Winamp database it
 * showed, so that Apply can tell whether the user changed that box. Apply writes every control
 * back into the editable settings, but does nothing without a context.
 */
#include "app/DatabaseSettingDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "discinfo/WinampCddb.h"

namespace vantrel {

namespace {
constexpr const char* kSection = "CddbSetDlg";
}

TDatabaseSettingDlg::TDatabaseSettingDlg() : TMainFormDialog("CddbSetDlg", kSection, "Title")
{
    setModal(true);
    auto* body = new QGridLayout;
    const auto pathRow = [&](int row, const char* label, const char* key, const char* edit, const char* button,
                             const char* buttonKey, QString filter, bool newFile) {
        body->addWidget(Named(new QLabel(this), label, kSection, key), row, 0, 1, 2);
        auto* line = Named(new QLineEdit(this), edit);
        body->addWidget(line, row + 1, 0);
        auto* browse = Named(new QPushButton(this), button, "General", buttonKey);
        body->addWidget(browse, row + 1, 1);
        // filter and newFile are captured by value, because the lambda outlives this constructor
        // call.
        connect(browse, &QPushButton::clicked, this, [this, line, filter, newFile] { Browse(line, filter, newFile); });
        return line;
    };
    PathEdit = pathRow(0, "PathLbl", "Path", "PathEdit", "BrowseBtn", "BrowseBtn",
                       QStringLiteral("Text Files (*.txt);;Ini Files (*.ini);;All Files (*)"), true);
    WinampPathEdit = pathRow(2, "WinampPathLbl", "WinampPath", "WinampPathEdit", "BrowseBtn2", "BrowseBtn2",
                             QStringLiteral("in_cdda.cdb (in_cdda.cdb);;All Files (*)"), false);
    auto* group = Named(new QGroupBox(this), "CdTextGroup", kSection, "CdText");
    auto* groupLayout = new QVBoxLayout(group);
    CdtextEanbledCk = Named(new QCheckBox(group), "CdtextEanbledCk", kSection, "TextEnable");
    CdText2ndLngCk = Named(new QCheckBox(group), "CdText2ndLngCk", kSection, "Text2ndLng");
    groupLayout->addWidget(CdtextEanbledCk);
    groupLayout->addWidget(CdText2ndLngCk);
    body->addWidget(group, 4, 0, 1, 2);
    SaveToCk = Named(new QCheckBox(this), "SaveToCk", kSection, "SaveTo");
    body->addWidget(SaveToCk, 5, 0, 1, 2);
    SetBody(body);
    // The second-language box is enabled only while CD-Text is enabled, whenever the first box is
    // toggled.
    connect(CdtextEanbledCk, &QCheckBox::toggled, CdText2ndLngCk, &QWidget::setEnabled);
    SetDesignWidth(380);
}

void TDatabaseSettingDlg::showEvent(QShowEvent* event)
{
    TMainFormDialog::showEvent(event);
    if (!context_)
        return;
    const TMainSettings& s = context_->Settings();
    PathEdit->setText(QString::fromStdString(s.DiscsTxt));
    // Without a path of its own the lookup uses an installed Winamp's database: the box
    // names that one.
    shownWinamp_ = s.WinampCddbSet ? s.WinampCddb : FindWinampDatabase();
    WinampPathEdit->setText(QString::fromStdString(shownWinamp_));
    CdtextEanbledCk->setChecked(s.CdTextEnable);
    CdText2ndLngCk->setChecked(s.CdText2ndLang);
    // Set here too, because setChecked sends no toggled signal when the check does not change.
    CdText2ndLngCk->setEnabled(s.CdTextEnable);
    SaveToCk->setChecked(s.SaveToDiscsTxt);
}

void TDatabaseSettingDlg::Browse(QLineEdit* edit, const QString& filter, bool newFile)
{
    // The file dialog starts in the folder of whatever path the box holds now.
    QFileDialog dialog(this, QString(), QFileInfo(edit->text()).absolutePath(), filter);
    dialog.setObjectName(QStringLiteral("BrowseDialog"));
    if (newFile) {
        // A database that does not exist yet may be named: the first save creates it.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().constFirst());
}

void TDatabaseSettingDlg::Apply()
{
    if (!context_)
        return;
    TMainSettings& s = context_->EditSettings();
    s.DiscsTxt = PathEdit->text().toStdString();
    // An untouched box keeps looking for an installed Winamp's database.
    const std::string winamp = WinampPathEdit->text().toStdString();
    // Once the Winamp path has been set it stays set. Otherwise it becomes set only if the box now
    // differs from what was shown. Leaving a found path unchanged leaves WinampCddbSet false, so
    // the database is looked up again next time.
    if (s.WinampCddbSet || winamp != shownWinamp_) {
        s.WinampCddbSet = true;
        s.WinampCddb = winamp;
    }
    s.CdTextEnable = CdtextEanbledCk->isChecked();
    s.CdText2ndLang = CdText2ndLngCk->isChecked();
    s.SaveToDiscsTxt = SaveToCk->isChecked();
}

} // namespace vantrel
