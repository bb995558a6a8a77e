/*
 * Edits the general settings. The constructor builds the controls and binds each caption to a
 * language key. showEvent copies the current settings, player fields and desktop associations into
 * the controls, and Apply writes them back and then calls the main window's AdjustTray. Both need
 * context_; without it the controls keep whatever they hold and Apply does nothing. Between the
 * two, the WAV format lives in wav_, which the OnOutputFormat callback edits.
 */
#include "app/GeneralSettingForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/DesktopAssociation.h"
#include "app/MainSettings.h"
#include "engine/KsCdPlayer.h"
#include "support/KsDirectoryDialog.h"

namespace vantrel {

namespace {
constexpr const char* kSection = "GenSetDlg";
}

TGeneralSettingForm::TGeneralSettingForm() : TMainFormDialog("GenSetDlg", kSection, "Title")
{
    setModal(true);
    auto* body = new QVBoxLayout;
    // Each box is named, bound to a caption key of this dialog's section, and added to the given
    // layout.
    const auto check = [&](const char* name, const char* key, QLayout* into) {
        auto* box = Named(new QCheckBox(this), name, kSection, key);
        into->addWidget(box);
        return box;
    };
    AutoLoadCk = check("AutoLoadCk", "LoadAuto", body);
    DefCheckCk = check("DefCheckCk", "CheckAuto", body);
    AutoPlayCk = check("AutoPlayCk", "PlayAuto", body);
    RestoreCk = check("RestoreCk", "SaveList", body);
    TrayAlwaysCk = check("TrayAlwaysCk", "TrayAlways", body);
    TrayAtRunCk = check("TrayAtRunCk", "TrayAtRun", body);
    TrayClickCk = check("TrayClickCk", "TrayClick", body);
    PauseCk = check("PauseCk", "SelectInPause", body);
    // Both boxes run the same handler because auto play depends on both of them being checked.
    connect(AutoLoadCk, &QCheckBox::clicked, this, [this] { AutoLoadCkClick(); });
    connect(DefCheckCk, &QCheckBox::clicked, this, [this] { AutoLoadCkClick(); });

    auto* hidden = Named(new QGroupBox(this), "HdnTrkGroup", kSection, "HiddenTrk");
    auto* hiddenLayout = new QHBoxLayout(hidden);
    HdnTrkAsTrkZero = Named(new QRadioButton(hidden), "HdnTrkAsTrkZero", kSection, "Track0");
    HdnTrkCombine = Named(new QRadioButton(hidden), "HdnTrkCombine", kSection, "Track1");
    hiddenLayout->addWidget(HdnTrkAsTrkZero);
    hiddenLayout->addWidget(HdnTrkCombine);
    body->addWidget(hidden);

    // A folder edit with its label and browse button.
    const auto folderRow = [&](QGridLayout* grid, int row, const char* label, const char* labelKey, const char* edit,
                               const char* button, const char* buttonKey, const char* promptKey) {
        grid->addWidget(Named(new QLabel(this), label, kSection, labelKey), row, 0);
        auto* line = Named(new QLineEdit(this), edit);
        grid->addWidget(line, row, 1);
        auto* browse = Named(new QPushButton(this), button, "General", buttonKey);
        grid->addWidget(browse, row, 2);
        connect(browse, &QPushButton::clicked, this, [this, line, promptKey] { Browse(line, promptKey); });
        // The chooser's prompt is the button's hint too.
        const int prompt = std::string_view(promptKey) == "CdgDlgMsg" ? 0 : 1;
        // Slot 0 holds the CD+G chooser's prompt and slot 1 the WAV folder's. Browse picks the
        // slot with the same promptKey test, so the two tests must stay in step.
        bindings_.Add(kSection, promptKey, [this, browse, prompt](const QString& t) {
            prompts_[prompt] = t;
            browse->setToolTip(t);
        });
        return line;
    };
    auto* cdg = Named(new QGroupBox(this), "CdgGroup", kSection, "Cdg");
    auto* cdgLayout = new QGridLayout(cdg);
    CdgCk = Named(new QCheckBox(cdg), "CdgCk", kSection, "CdgEnabled");
    cdgLayout->addWidget(CdgCk, 0, 0, 1, 3);
    BmpDirEdit = folderRow(cdgLayout, 1, "BmpPathLbl", "CdgDir", "BmpDirEdit", "BmpBrowseBtn", "BrowseBtn3", "CdgDlgMsg");
    body->addWidget(cdg);

    auto* associate = Named(new QGroupBox(this), "AsociateGroup", kSection, "Association");
    auto* associateLayout = new QHBoxLayout(associate);
    AsoDiscCk = Named(new QCheckBox(associate), "AsoDiscCk", kSection, "AudioDisc");
    AsoCdaCk = Named(new QCheckBox(associate), "AsoCdaCk", kSection, "CdaFile");
    associateLayout->addWidget(AsoDiscCk);
    associateLayout->addWidget(AsoCdaCk);
    body->addWidget(associate);

    auto* writer = Named(new QGroupBox(this), "WriterGroup", kSection, "DiskWriter");
    auto* writerLayout = new QGridLayout(writer);
    DiskWriteCk = Named(new QCheckBox(writer), "DiskWriteCk", kSection, "Enable");
    writerLayout->addWidget(DiskWriteCk, 0, 0, 1, 2);
    auto* format = Named(new QPushButton(writer), "OutFormatBtn", kSection, "FormatBtn");
    writerLayout->addWidget(format, 0, 2);
    // The callback is optional; it edits wav_ in place, and nothing reaches the player until
    // Apply.
    connect(format, &QPushButton::clicked, this, [this] {
        if (OnOutputFormat)
            OnOutputFormat(wav_);
    });
    FolderEdit = folderRow(writerLayout, 1, "WavPathLbl", "Folder", "FolderEdit", "WavBrowseBtn", "BrowseBtn2", "DirDlgMsg");
    body->addWidget(writer);
    SetBody(body);
    SetDesignWidth(350);
}

std::string TGeneralSettingForm::Program() const
{
    // The program file in the context's executable folder; the result is empty when there is no
    // context.
    return context_ ? context_->Paths().exeDir + "/vantrel" : std::string();
}

void TGeneralSettingForm::showEvent(QShowEvent* event)
{
    TMainFormDialog::showEvent(event);
    if (!context_)
        return;
    const TMainSettings& s = context_->Settings();
    TKsCdPlayer& player = context_->Player();
    AutoLoadCk->setChecked(s.AutoLoad);
    DefCheckCk->setChecked(s.CheckDefault);
    AutoPlayCk->setChecked(s.AutoPlay);
    RestoreCk->setChecked(s.SaveSelected);
    TrayAlwaysCk->setChecked(s.TrayAlways);
    TrayAtRunCk->setChecked(s.TrayAtRun);
    TrayClickCk->setChecked(s.ClickTray);
    // The box is the opposite of the setting: checked means SelectInPause is false, and Apply
    // inverts it back.
    PauseCk->setChecked(!s.SelectInPause);
    (s.HdnTrkAsTrk0 ? HdnTrkAsTrkZero : HdnTrkCombine)->setChecked(true);
    CdgCk->setChecked(player.CdgEnabled);
    BmpDirEdit->setText(QString::fromStdString(s.BmpDir));
    // The association boxes show the desktop's current state, not a stored setting.
    const TDesktopAssociation association(Program(), UserXdgDirs());
    AsoDiscCk->setChecked(association.IsDiscAssociated());
    AsoCdaCk->setChecked(association.IsCdaAssociated());
    DiskWriteCk->setChecked(player.DiskWriterEnable);
    FolderEdit->setText(QString::fromStdString(player.DiskWriterRootDir));
    // wav_ is re-read from the player every time the dialog is shown, so format edits made before
    // closing without OK are dropped.
    wav_ = {player.GetOutputSettings().DiskOutputFormat, player.GetOutputSettings().DiskOutputExtensible};
    // The window's height is fixed; only its width changes.
    adjustSize();
    // The height is taken from the laid-out size hint and fixed, which leaves only the width
    // resizable.
    setFixedHeight(sizeHint().height());
    // Sets the auto-play box's enabled state to match the values just loaded.
    AutoLoadCkClick();
}

void TGeneralSettingForm::AutoLoadCkClick()
{
    // Auto play is possible only when tracks are both loaded and checked. If either box is
    // unchecked, AutoPlayCk is disabled and also unchecked, so Apply stores false.
    const bool playable = AutoLoadCk->isChecked() && DefCheckCk->isChecked();
    AutoPlayCk->setEnabled(playable);
    if (!playable)
        AutoPlayCk->setChecked(false);
}

void TGeneralSettingForm::Browse(QLineEdit* edit, const char* promptKey)
{
    TKsDirectoryDialog dialog(this);
    // Uses the same promptKey-to-slot mapping as the caption binding.
    dialog.Title = (std::string_view(promptKey) == "CdgDlgMsg" ? prompts_[0] : prompts_[1]).toStdString();
    dialog.InitialDir = edit->text().toStdString();
    // A cancelled chooser leaves the edit's text as it was.
    if (dialog.Execute())
        edit->setText(QString::fromStdString(dialog.Directory));
}

void TGeneralSettingForm::Apply()
{
    if (!context_)
        return;
    TMainSettings& s = context_->EditSettings();
    TKsCdPlayer& player = context_->Player();
    s.TrayAlways = TrayAlwaysCk->isChecked();
    s.TrayAtRun = TrayAtRunCk->isChecked();
    s.ClickTray = TrayClickCk->isChecked();
    s.CheckDefault = DefCheckCk->isChecked();
    s.AutoLoad = AutoLoadCk->isChecked();
    s.AutoPlay = AutoPlayCk->isChecked();
    s.SaveSelected = RestoreCk->isChecked();
    s.HdnTrkAsTrk0 = HdnTrkAsTrkZero->isChecked();
    s.SelectInPause = !PauseCk->isChecked();
    player.CdgEnabled = CdgCk->isChecked();
    s.BmpDir = BmpDirEdit->text().toStdString();
    TDesktopAssociation association(Program(), UserXdgDirs());
    // Both associations are handed to TDesktopAssociation on every Apply, whether their boxes are
    // checked or not.
    association.AssociateDisc(AsoDiscCk->isChecked());
    association.AssociateCda(AsoCdaCk->isChecked());
    player.DiskWriterEnable = DiskWriteCk->isChecked();
    // A WAV folder that does not exist gives way to the program's own.
    const std::string folder = FolderEdit->text().toStdString();
    std::error_code error;
    // An empty folder, a path that is not a directory, or a failed check makes the executable's
    // folder the writer's root; for example, "" gives exeDir.
    player.DiskWriterRootDir =
        !folder.empty() && std::filesystem::is_directory(folder, error) ? folder : context_->Paths().exeDir;
    // Read-modify-write, so every output setting other than the WAV format and the extensible flag
    // keeps its value.
    TOutputSettings output = player.GetOutputSettings();
    output.DiskOutputFormat = wav_.Format;
    output.DiskOutputExtensible = wav_.Extensible;
    player.SetOutputSettings(output);
    // Runs last so the tray follows the three tray settings just stored.
    context_->Main().AdjustTray();
}

} // namespace vantrel
