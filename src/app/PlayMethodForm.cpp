/*
 * Provides a modal dialog for choosing, per CD drive, how audio is played (MCI, analog or digital
 * reading) and the drive's read, gap, subcode, speed and output settings. Each drive gets a tab,
 * and its settings are held in the pending array drives_. Switching tabs first runs
 * StoreDrivePage, which checks every number field and copies the page into drives_, and then
 * ShowDrivePage loads the next drive. FormShow reloads everything from the player each time the
 * dialog opens, and OkBtnClick gives it all back only after the shown page passes its checks.
 * Shown texts come from the language bindings, and a button switches between the easy layout and
 * the one with the advanced panel.
 */
#include "app/PlayMethodForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/MainSettings.h"
#include "app/OutputDlg.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {

constexpr const char* kSection = "PlaySetDlg";
// Every panel is at least this wide because of the spacer each TRows puts in row 0.
constexpr int kPanelWidth = 240; // the least width of each panel
constexpr int kMaxSpeeds = 72;

QString Text(const std::string& s)
{
    return QString::fromStdString(s);
}

// A grid row: a caption, a control and a unit.
class TRows {
public:
    // Row 0 holds only a spacer that spans the three columns. The 8 is the 4-pixel margin on each
    // side, so the panel is at least kPanelWidth wide.
    explicit TRows(QWidget* panel) : grid_(new QGridLayout(panel))
    {
        grid_->setContentsMargins(4, 4, 4, 4);
        grid_->addItem(new QSpacerItem(kPanelWidth - 8, 0), 0, 0, 1, 3);
    }
    QLabel* Label(const char* name)
    {
        auto* label = new QLabel(grid_->parentWidget());
        label->setObjectName(QString::fromUtf8(name));
        return label;
    }
    // Puts the widgets in the next free row: caption in column 0, control in column 1, unit in
    // column 2. With no caption, the control spans columns 0 and 1. Every widget created or placed
    // here is also added to group, so one EnableAll call can switch the whole row.
    void Add(QWidget* caption, QWidget* control, const char* unit = nullptr, std::vector<QWidget*>* group = nullptr)
    {
        const int row = grid_->rowCount();
        if (caption)
            grid_->addWidget(caption, row, 0);
        grid_->addWidget(control, row, caption ? 1 : 0, 1, caption ? 1 : 2);
        QLabel* unitLbl = nullptr;
        if (unit) {
            unitLbl = new QLabel(QString::fromUtf8(unit), grid_->parentWidget());
            grid_->addWidget(unitLbl, row, 2);
        }
        if (group)
            for (QWidget* w : {caption, control, static_cast<QWidget*>(unitLbl)})
                if (w)
                    group->push_back(w);
    }
    void AddWide(QWidget* w, std::vector<QWidget*>* group = nullptr)
    {
        grid_->addWidget(w, grid_->rowCount(), 0, 1, 3);
        if (group)
            group->push_back(w);
    }
    // Adds stretch to an empty row below the last one, so the rows stay packed at the top of the
    // panel.
    void End() { grid_->setRowStretch(grid_->rowCount(), 1); }

private:
    QGridLayout* grid_;
};

QComboBox* List(QWidget* parent, const char* name, std::initializer_list<const char*> items = {})
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromUtf8(name));
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const char* item : items)
        list->addItem(QString::fromUtf8(item));
    return list;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text = "")
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

// Every entry must be non-null, because each pointer is used without a check.
void EnableAll(const std::vector<QWidget*>& widgets, bool on)
{
    for (QWidget* w : widgets)
        w->setEnabled(on);
}

} // namespace

TPlayMethodForm::TPlayMethodForm(TKsCdPlayer& player)
    : TSettingsDialog("PlaySetDlg", kSection, "TitleEasy"), player_(player)
{
    setModal(true);
    // The title names the layout: both texts are kept, the layout picks one.
    bindings_ = {};
    // Everything the form adds goes into one content widget: the drive tabs, the two panels side
    // by side, and the error line. This widget is then placed first in the dialog's own vertical
    // layout.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    drvTab_ = new QTabBar(content);
    drvTab_->setObjectName(QStringLiteral("DrvTab"));
    drvTab_->setExpanding(false);
    column->addWidget(drvTab_);
    auto* panels = new QHBoxLayout;
    easyPanel_ = new QWidget(content);
    easyPanel_->setObjectName(QStringLiteral("EasyPanel"));
    advPanel_ = new QWidget(content);
    advPanel_->setObjectName(QStringLiteral("AdvPanel"));
    // The panels are as wide as their captions need (at least kPanelWidth).
    for (QWidget* p : {easyPanel_, advPanel_})
        panels->addWidget(p, 0, Qt::AlignTop);
    column->addLayout(panels);
    errorLbl_ = new QLabel(content);
    errorLbl_->setObjectName(QStringLiteral("ErrorLbl"));
    errorLbl_->setStyleSheet(QStringLiteral("color: #c00000"));
    errorLbl_->setWordWrap(true);
    errorLbl_->hide();
    column->addWidget(errorLbl_);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, content);
    layout()->setSizeConstraint(QLayout::SetMinimumSize); // captions are never clipped
    BuildEasyPanel();
    BuildAdvPanel();

    // These texts are kept in texts_ rather than written to widgets, because the mode decides
    // which title and which button text are shown. Each new text re-applies the current mode.
    for (const char* key : {"TitleEasy", "TitleAdv", "EasyBtn", "AdvBtn"})
        bindings_.Add(kSection, key, [this, key](const QString& t) {
            texts_[key] = t;
            SetAdvancedLayout(advMode_);
        });
    // The subcode items are rebuilt from texts_ whenever the rip method changes, so a new text
    // rebuilds the list.
    for (const char* key : {"SubCodeNo", "SubCodeQ", "SubCodeRW", "SubCodeRAW"})
        bindings_.Add(kSection, key, [this, key](const QString& t) {
            texts_[key] = t;
            DrvTypeCmbChange();
        });
    bindings_.Add("General", "OKBtn", [this](const QString& t) { buttons_->button(QDialogButtonBox::Ok)->setText(t); });
    bindings_.Add("General", "CancelBtn",
                  [this](const QString& t) { buttons_->button(QDialogButtonBox::Cancel)->setText(t); });

    advBtn_ = buttons_->addButton(QString(), QDialogButtonBox::ResetRole);
    advBtn_->setObjectName(QStringLiteral("AdvBtn"));
    connect(advBtn_, &QPushButton::clicked, this, [this] { AdvBtnClick(); });
    // The default accept is replaced so the dialog closes only when OkBtnClick succeeds. A value
    // out of range keeps it open.
    disconnect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
        if (OkBtnClick())
            accept();
    });

    connect(drvTab_, &QTabBar::currentChanged, this, [this](int index) {
        // Returns early when the tab is already the one shown. This also stops the reset to
        // shownTab_ below from storing the page a second time.
        if (index == shownTab_)
            return;
        // Leaving a page keeps its edits; a value out of range keeps the page.
        if (!StoreDrivePage()) {
            const QSignalBlocker quiet(drvTab_);
            drvTab_->setCurrentIndex(shownTab_);
            return;
        }
        ShowDrivePage();
    });
    // Only the first 26 drives get a tab, the same limit Tab() and every drive loop use. Each
    // tab's text is the drive letter.
    for (int i = 0; i < player_.GetDriveCount() && i < 26; ++i)
        drvTab_->addTab(Text(player_.GetDriveLetter(i)));
    // The first page is shown directly, so it appears whether or not adding the first tab already
    // fired the handler above.
    if (drvTab_->count() > 0) {
        drvTab_->setCurrentIndex(0);
        ShowDrivePage();
    }
    SetAdvancedLayout(false);
}

QLineEdit* TPlayMethodForm::NumberEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    // The edit is as wide as a sign and six digits, plus 12 pixels for the frame.
    edit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-000000")) + 12);
    return edit;
}

void TPlayMethodForm::BuildEasyPanel()
{
    QWidget* p = easyPanel_;
    TRows rows(p);
    auto* group = new QGroupBox(p);
    group->setObjectName(QStringLiteral("GroupBox1"));
    bindings_.Add(kSection, "PlayMethod", [group](const QString& t) { group->setTitle(t); });
    auto* modes = new QVBoxLayout(group);
    pmMci_ = new QRadioButton(QStringLiteral("MCI"), group);
    pmAnalog_ = new QRadioButton(QStringLiteral("ASPI (Analog)"), group);
    pmDigital_ = new QRadioButton(QStringLiteral("ASPI (Digital)"), group);
    sptiCk_ = Check(group, "SptiCk", "NT/2000 calls");
    pmMci_->setObjectName(QStringLiteral("PmMci"));
    pmAnalog_->setObjectName(QStringLiteral("PmAnalog"));
    pmDigital_->setObjectName(QStringLiteral("PmDigital"));
    for (QWidget* w : {static_cast<QWidget*>(pmMci_), static_cast<QWidget*>(pmAnalog_),
                       static_cast<QWidget*>(pmDigital_), static_cast<QWidget*>(sptiCk_)})
        modes->addWidget(w);
    rows.AddWide(group);
    // Each play mode switches its own groups. MCI uses only the time offset. Analog uses neither
    // group. Digital enables the digital controls and then re-applies the subcode rules, because
    // EnableDigitalControls turns all three subcode checkboxes on.
    connect(pmMci_, &QRadioButton::clicked, this, [this] {
        EnableTimeOffset(true);
        EnableDigitalControls(false);
        sptiCk_->setEnabled(false);
    });
    connect(pmAnalog_, &QRadioButton::clicked, this, [this] {
        EnableTimeOffset(false);
        EnableDigitalControls(false);
        UpdateSptiCheck();
    });
    connect(pmDigital_, &QRadioButton::clicked, this, [this] {
        EnableTimeOffset(false);
        EnableDigitalControls(true);
        UpdateSptiCheck();
        SubCodeCmbChange();
    });

    timeOffsetCk_ = Check(p, "TimeOffsetCk");
    bindings_.Add(kSection, "TOffset", [this](const QString& t) { timeOffsetCk_->setText(t); });
    timeOffsetEdit_ = NumberEdit(p, "TimeOffsetEdit");
    rows.Add(timeOffsetCk_, timeOffsetEdit_, "frames", &timeOffsetControls_);

    auto* volumeLbl = rows.Label("VolumeLbl");
    bindings_.Add(kSection, "Volume", [volumeLbl](const QString& t) { volumeLbl->setText(t); });
    gainEdit_ = NumberEdit(p, "GainEdit");
    rows.Add(volumeLbl, gainEdit_, "%", &digitalControls_);

    speedCk_ = Check(p, "SpeedCk");
    bindings_.Add(kSection, "Speed", [this](const QString& t) { speedCk_->setText(t); });
    speedCmb_ = List(p, "SpeedCmb");
    rows.AddWide(speedCk_);
    rows.AddWide(speedCmb_);
    speedBtn_ = new QPushButton(p);
    speedBtn_->setObjectName(QStringLiteral("SpeedBtn"));
    bindings_.Add(kSection, "DetectSpd", [this](const QString& t) { speedBtn_->setText(t); });
    rows.AddWide(speedBtn_, &digitalControls_);
    connect(speedBtn_, &QPushButton::clicked, this, [this] { SpeedBtnClick(); });
    // Writes the chosen entry of the drive's detected speed table into the pending ReadSpeed. An
    // index past the table stores 0.
    connect(speedCmb_, &QComboBox::activated, this, [this] {
        const int t = Tab();
        if (t >= 0 && extras_ && speedCmb_->currentIndex() >= 0) {
            const auto& speeds = (*extras_)[static_cast<std::size_t>(t)].ReadSpeeds;
            const auto at = static_cast<std::size_t>(speedCmb_->currentIndex());
            drives_[static_cast<std::size_t>(t)].Drive.ReadSpeed = at < speeds.size() ? speeds[at] : 0;
        }
    });

    // The speed checkbox and list belong to no group. EnableDigitalControls and FillSpeedList
    // enable them only when the speed list has entries.
    useNormCk_ = Check(p, "UseNormCk");
    bindings_.Add(kSection, "UseNorm", [this](const QString& t) { useNormCk_->setText(t); });
    useFilterCk_ = Check(p, "UseFilterCk");
    bindings_.Add(kSection, "DeEmph", [this](const QString& t) { useFilterCk_->setText(t); });
    rows.AddWide(useNormCk_, &digitalControls_);
    rows.AddWide(useFilterCk_, &digitalControls_);

    auto* outputLbl = rows.Label("OutputModeLbl");
    bindings_.Add(kSection, "OutputVia", [outputLbl](const QString& t) { outputLbl->setText(t); });
    outputModeCmb_ = List(p, "OutputModeCmb", {"waveOut", "DirectSound", "ASIO"});
    rows.Add(outputLbl, outputModeCmb_, nullptr, &digitalControls_);
    connect(outputModeCmb_, &QComboBox::activated, this, [this] { OutputModeCmbChange(); });
    auto* deviceLbl = rows.Label("DeviceLbl");
    bindings_.Add(kSection, "Device", [deviceLbl](const QString& t) { deviceLbl->setText(t); });
    deviceCmb_ = List(p, "DeviceCmb");
    rows.Add(deviceLbl, deviceCmb_, nullptr, &digitalControls_);
    connect(deviceCmb_, &QComboBox::activated, this, [this] { DeviceCmbChange(); });
    devCfgBtn_ = new QPushButton(p);
    devCfgBtn_->setObjectName(QStringLiteral("DevCfgBtn"));
    bindings_.Add(kSection, "OutputBtn", [this](const QString& t) { devCfgBtn_->setText(t); });
    rows.AddWide(devCfgBtn_, &digitalControls_);
    connect(devCfgBtn_, &QPushButton::clicked, this, [this] { DevCfgBtnClick(); });
    auto* intFmtLbl = rows.Label("IntFormatLbl");
    bindings_.Add(kSection, "IntFormat", [intFmtLbl](const QString& t) { intFmtLbl->setText(t); });
    intFmtCmb_ = List(p, "IntFmtCmb", {"INT8", "INT16", "INT24", "INT32", "FLOAT32", "FLOAT64"});
    rows.Add(intFmtLbl, intFmtCmb_, nullptr, &digitalControls_);
    auto* priorityLbl = rows.Label("PriorityLbl");
    bindings_.Add(kSection, "Priority", [priorityLbl](const QString& t) { priorityLbl->setText(t); });
    // The six entries map to play priorities -2 to 3. FormShow adds 2 to get the index, and
    // OkBtnClick subtracts 2.
    priorityCmb_ = List(p, "PriorityCmb", {kPriorityNames[0], kPriorityNames[1], kPriorityNames[2], kPriorityNames[3],
                                           kPriorityNames[4], kPriorityNames[5]});
    rows.Add(priorityLbl, priorityCmb_, nullptr, &digitalControls_);
    rows.End();
}

void TPlayMethodForm::BuildAdvPanel()
{
    QWidget* p = advPanel_;
    TRows rows(p);
    // A caption bound to a text, and a list whose items are bound to texts.
    auto caption = [&](const char* name, const char* key) {
        QLabel* l = rows.Label(name);
        bindings_.Add(kSection, key, [l](const QString& t) { l->setText(t); });
        return l;
    };
    // Items start empty. Each binding captures its own index i, so a new text replaces only that
    // item.
    auto list = [&](const char* name, std::initializer_list<const char*> keys) {
        QComboBox* c = List(p, name);
        int i = 0;
        for (const char* key : keys) {
            c->addItem(QString());
            bindings_.Add(kSection, key, [c, i](const QString& t) { c->setItemText(i, t); });
            ++i;
        }
        return c;
    };
    auto check = [&](const char* name, const char* key) {
        QCheckBox* b = Check(p, name);
        bindings_.Add(kSection, key, [b](const QString& t) { b->setText(t); });
        return b;
    };

    QLabel* tocLbl = caption("TocLbl", "TocMode");
    tocCmb_ = list("TocCmb", {"TocNormal", "TocAdvanced"});
    // The TOC, BCD and first gap controls form scsiControls_, which ShowDrivePage enables only
    // when the drive has ASPI or SPTI.
    rows.Add(tocLbl, tocCmb_, nullptr, &scsiControls_);
    bcdCk_ = check("BcdCk", "BCD");
    rows.AddWide(bcdCk_, &scsiControls_);
    QLabel* gapLbl = caption("GapLbl", "GapMode");
    gapCmb_ = list("GapCmb", {"GapNone", "GapHead", "GapDel"});
    rows.Add(gapLbl, gapCmb_, nullptr, &scsiControls_);
    gapLbl2_ = caption("GapLbl2", "GapMode2");
    gapCmb2_ = list("GapCmb2", {"GapAuto", "GapSony", "GapMMC", "GapSubQ"});
    // The second gap row is in no group. GapCmbChange alone decides whether it is enabled.
    rows.Add(gapLbl2_, gapCmb2_);
    // This reacts to currentIndexChanged rather than activated, so changes made in code also
    // update the second gap row.
    connect(gapCmb_, &QComboBox::currentIndexChanged, this, [this] { GapCmbChange(); });

    QLabel* drvTypeLbl = caption("DrvTypeLbl", "RipMode");
    drvTypeCmb_ = list("DrvTypeCmb", {"RipMMC", "RipMMCMSF", "RipSony", "RipSonyMSF", "RipToshiba"});
    rows.Add(drvTypeLbl, drvTypeCmb_, nullptr, &digitalControls_);
    connect(drvTypeCmb_, &QComboBox::activated, this, [this] {
        DrvTypeCmbChange();
        SubCodeCmbChange();
    });
    QLabel* subCodeLbl = caption("SubCodeLbl", "SubCode");
    subCodeCmb_ = List(p, "SubCodeCmb");
    rows.Add(subCodeLbl, subCodeCmb_, nullptr, &digitalControls_);
    connect(subCodeCmb_, &QComboBox::activated, this, [this] { SubCodeCmbChange(); });
    syncHeadCk_ = check("SyncHeadCk", "SyncHeadPos");
    muteGapCk_ = check("MuteGapCk", "MuteGap");
    cdgSyncCk_ = check("CdgSyncCk", "CdgSync");
    for (QCheckBox* b : {syncHeadCk_, muteGapCk_, cdgSyncCk_})
        rows.AddWide(b);
    connect(syncHeadCk_, &QCheckBox::clicked, this, [this] { SyncHeadCkClick(); });

    QLabel* offsetLbl = caption("OffsetLbl", "Offset");
    offsetEdit_ = NumberEdit(p, "OffsetEdit");
    // The offset row has its own group because a checked head-position sync disables it,
    // independently of the other digital rows.
    rows.Add(offsetLbl, offsetEdit_, "samples", &offsetControls_);
    // Each entry gives the caption name, its text key, the edit name, the member that receives the
    // edit, and the unit (none for the buffer count).
    const std::tuple<const char*, const char*, const char*, QLineEdit**, const char*> numbers[] = {
        {"ReadAtOnceLbl", "ReadAtOnce", "ReadAtOnceEdit", &readAtOnceEdit_, "frames"},
        {"OverReadsLbl", "Overlaps", "OverReadsEdit", &overReadsEdit_, "frames"},
        {"ComparesLbl", "Compares", "ComparesEdit", &comparesEdit_, "frames"},
        {"SpinTimeLbl", "SpinTime", "SpinUpEdit", &spinUpEdit_, "sec"},
        {"SpinIntLbl", "SpinInterval", "SpinIntervalEdit", &spinIntervalEdit_, "min"},
        {"BufLenLbl", "BufLen", "BufLengthEdit", &bufLengthEdit_, "msec"},
        {"NumBufLbl", "NumBuf", "NumBufEdit", &numBufEdit_, nullptr},
    };
    for (const auto& [label, key, edit, member, unit] : numbers) {
        QLabel* l = caption(label, key);
        *member = NumberEdit(p, edit);
        rows.Add(l, *member, unit, &digitalControls_);
    }
    rows.End();
}

void TPlayMethodForm::ApplyLanguage(const TLanguageTexts& texts)
{
    TSettingsDialog::ApplyLanguage(texts);
    // This message is shown in errorLbl_ when StoreDrivePage finds a number outside its range.
    outOfRange_ = Caption(texts, "General", "OutOfRange");
}

void TPlayMethodForm::Attach(TAppContext& context, TDriveExtrasTable& extras, TOutputDlg& output)
{
    // Until Attach runs, extras_ and outputDlg_ are not set from here. The code that uses them
    // checks them first, and FormShow falls back to empty extras.
    context_ = &context;
    extras_ = &extras;
    outputDlg_ = &output;
    advMode_ = context.Settings().AdvMode;
    disk_ = {static_cast<std::int32_t>(context.Settings().DiskWriterOutputFormat),
             context.Settings().DiskWriterOutputExtensible};
    // The output dialog receives pointers to this form's output_ and disk_, so both must live as
    // long as that dialog may use them.
    outputDlg_->SetValues(&output_, &disk_);
    SetAdvancedLayout(advMode_);
}

void TPlayMethodForm::showEvent(QShowEvent* event)
{
    // Reloads the pending settings before the dialog appears, so edits from a cancelled session
    // are dropped.
    FormShow();
    TSettingsDialog::showEvent(event);
}

int TPlayMethodForm::Tab() const
{
    const int t = drvTab_->currentIndex();
    // The current index is -1 when there are no tabs. Index 26 or above is also reported as -1, so
    // callers need only check t < 0.
    return t >= 0 && t < 26 ? t : -1;
}

void TPlayMethodForm::FormShow()
{
    errorLbl_->hide();
    SetAdvancedLayout(advMode_);
    // The player's priority, from -2 to 3, becomes an index from 0 to 5. For example, priority 0
    // selects index 2. Anything beyond that range is clamped to the nearest end.
    priorityCmb_->setCurrentIndex(std::clamp(player_.GetPlayPriority() + 2, 0, 5));
    output_ = TakeOutputPending(player_);
    outputModeCmb_->setCurrentIndex(output_.Output.OutputMode);
    // Rebuilds the device list for the loaded output mode and selects the pending device.
    OutputModeCmbChange();
    intFmtCmb_->setCurrentIndex(std::clamp(output_.Output.InternalFormat, 0, 5));
    useFilterCk_->setChecked(player_.DeEmphasize);
    // Without an attached extras table, every drive is loaded with these empty extras.
    static const TDriveExtras kNoExtras;
    for (int i = 0; i < player_.GetDriveCount() && i < 26; ++i)
        drives_[static_cast<std::size_t>(i)] =
            TakeDrivePending(player_, i, extras_ ? (*extras_)[static_cast<std::size_t>(i)] : kNoExtras);
    // Drive pages are loaded fresh, so the tab still selected from the last session shows reloaded
    // values.
    ShowDrivePage();
}

void TPlayMethodForm::ShowDrivePage()
{
    const int t = Tab();
    // This is set first, even to -1, so the next StoreDrivePage writes to the drive shown here.
    shownTab_ = t;
    if (t < 0)
        return;
    const TDrivePending& d = drives_[static_cast<std::size_t>(t)];
    // Digital and analog play, and the TOC and gap controls, need ASPI or SPTI. The SPTI checkbox
    // needs both.
    const bool scsi = player_.GetAspiAvails(t) || player_.GetSptiAvails(t);
    pmMci_->setEnabled(player_.GetMciAvails(t));
    sptiCk_->setEnabled(player_.GetAspiAvails(t) && player_.GetSptiAvails(t));
    EnableAll(scsiControls_, scsi);
    pmDigital_->setEnabled(scsi);
    pmAnalog_->setEnabled(scsi);
    // Exclusivity is turned off while setting the buttons, so a drive with pmNone can show all
    // three unchecked. Only one button can be set while they are auto-exclusive.
    for (QRadioButton* b : {pmMci_, pmAnalog_, pmDigital_})
        b->setAutoExclusive(false);
    pmMci_->setChecked(d.Drive.PlayMode == pmMci);
    pmAnalog_->setChecked(d.Drive.PlayMode == pmAnalog);
    pmDigital_->setChecked(d.Drive.PlayMode == pmDigital);
    for (QRadioButton* b : {pmMci_, pmAnalog_, pmDigital_})
        b->setAutoExclusive(true);
    EnableTimeOffset(d.Drive.PlayMode == pmMci);
    EnableDigitalControls(d.Drive.PlayMode == pmDigital);
    if (d.Drive.PlayMode == pmAnalog || d.Drive.PlayMode == pmDigital)
        UpdateSptiCheck();
    else
        sptiCk_->setEnabled(false);

    // A stored value beyond a control's range is shown at the nearest end of the range.
    auto show = [](QLineEdit* edit, std::int64_t value) {
        const TValueRange* r = FindValueRange(edit->objectName().toStdString());
        edit->setText(QString::number(r ? std::clamp(value, r->min, r->max) : value));
    };
    timeOffsetCk_->setChecked(d.Drive.UseTimeOffset);
    show(timeOffsetEdit_, d.Drive.TimeOffset);
    show(bufLengthEdit_, d.Drive.BufLength);
    show(numBufEdit_, d.Drive.NumBuffers);
    show(readAtOnceEdit_, d.Drive.ReadAtOnce);
    show(overReadsEdit_, d.Drive.Overlaps);
    show(comparesEdit_, d.Drive.Compares);
    show(offsetEdit_, d.Drive.OffsetSamples);
    show(gainEdit_, d.Drive.Gain);
    show(spinUpEdit_, d.SpinUpTime);
    show(spinIntervalEdit_, d.SpinUpInterval);
    useNormCk_->setChecked(d.Drive.UseNormalizer);
    sptiCk_->setChecked(d.UseSpti);
    tocCmb_->setCurrentIndex(std::clamp(d.Drive.ReadTocMode, 0, 1));
    bcdCk_->setChecked(d.Drive.Bcd);
    gapCmb_->setCurrentIndex(std::clamp(d.Drive.PreGapMode, 0, 2));
    gapCmb2_->setCurrentIndex(std::clamp(d.Drive.PreGapMethod, 0, 3));
    // Each handler runs right after the control it depends on is set. DrvTypeCmbChange rebuilds
    // the subcode list before its index is clamped to the new count.
    GapCmbChange();
    drvTypeCmb_->setCurrentIndex(std::clamp(static_cast<int>(d.Drive.RipMethod), 0, 4));
    DrvTypeCmbChange();
    subCodeCmb_->setCurrentIndex(std::clamp(static_cast<int>(d.Drive.SubCodeMode), 0, subCodeCmb_->count() - 1));
    syncHeadCk_->setChecked(d.Drive.SyncHeadPos);
    muteGapCk_->setChecked(d.Drive.MuteGap);
    cdgSyncCk_->setChecked(d.Drive.CdgSyncEnabled);
    // This runs after the checkboxes are loaded, because subcode mode 0 unchecks head sync and gap
    // muting.
    SubCodeCmbChange();
    speedCk_->setChecked(d.Drive.ReadSpeedEnabled);
    // Runs last, because it reads both the drive's pending speed and the digital mode that has
    // just been set.
    FillSpeedList(t);
}

bool TPlayMethodForm::StoreDrivePage()
{
    const int t = shownTab_;
    if (t < 0 || t >= 26)
        return true;
    errorLbl_->hide();
    // Works on a copy, so a field that fails its check leaves the pending entry unchanged.
    TDrivePending d = drives_[static_cast<std::size_t>(t)];
    std::int64_t values[10];
    // The order here fixes the indices into values used below. For example, values[6] is the
    // sample offset.
    QLineEdit* const edits[10] = {timeOffsetEdit_, bufLengthEdit_, numBufEdit_, readAtOnceEdit_, overReadsEdit_,
                                  comparesEdit_,   offsetEdit_,    gainEdit_,   spinUpEdit_,     spinIntervalEdit_};
    // Every field is checked before anything is stored. The first bad field gets the focus, and
    // the message is shown in errorLbl_.
    for (int i = 0; i < 10; ++i) {
        const auto value = CheckedValue(*edits[i], *errorLbl_, outOfRange_);
        if (!value) {
            edits[i]->setFocus();
            return false;
        }
        values[i] = *value;
    }
    // Stores pmNone when no button is checked, which happens for a drive loaded with pmNone that
    // was never clicked.
    d.Drive.PlayMode = pmMci_->isChecked()       ? pmMci
                       : pmDigital_->isChecked() ? pmDigital
                       : pmAnalog_->isChecked()  ? pmAnalog
                                                 : pmNone;
    d.Drive.UseTimeOffset = timeOffsetCk_->isChecked();
    d.Drive.TimeOffset = static_cast<std::int32_t>(values[0]);
    d.Drive.BufLength = static_cast<std::uint32_t>(values[1]);
    d.Drive.NumBuffers = static_cast<std::uint8_t>(values[2]);
    d.Drive.ReadAtOnce = static_cast<std::uint8_t>(values[3]);
    d.Drive.Overlaps = static_cast<std::uint8_t>(values[4]);
    d.Drive.Compares = static_cast<std::uint8_t>(values[5]);
    // Applied once the three frame counts and the buffer count are set, and before the remaining
    // fields.
    HoldFrameCounts(d.Drive);
    d.Drive.OffsetSamples = static_cast<std::int32_t>(values[6]);
    d.Drive.Gain = static_cast<std::int32_t>(values[7]);
    d.SpinUpTime = values[8];
    d.SpinUpInterval = values[9];
    d.Drive.UseNormalizer = useNormCk_->isChecked();
    d.UseSpti = sptiCk_->isChecked();
    d.Drive.ReadTocMode = tocCmb_->currentIndex();
    d.Drive.Bcd = bcdCk_->isChecked();
    d.Drive.PreGapMode = gapCmb_->currentIndex();
    d.Drive.PreGapMethod = gapCmb2_->currentIndex();
    // An empty list reports -1, which is stored as 0.
    d.Drive.RipMethod = static_cast<RipMethods>(std::max(drvTypeCmb_->currentIndex(), 0));
    d.Drive.SubCodeMode = static_cast<SubCodeModes>(std::max(subCodeCmb_->currentIndex(), 0));
    d.Drive.SyncHeadPos = syncHeadCk_->isChecked();
    d.Drive.MuteGap = muteGapCk_->isChecked();
    d.Drive.CdgSyncEnabled = cdgSyncCk_->isChecked();
    d.Drive.ReadSpeedEnabled = speedCk_->isChecked();
    drives_[static_cast<std::size_t>(t)] = d;
    return true;
}

void TPlayMethodForm::EnableTimeOffset(bool on)
{
    EnableAll(timeOffsetControls_, on);
}

void TPlayMethodForm::EnableDigitalControls(bool on)
{
    EnableAll(digitalControls_, on);
    // The subcode list and its three checkboxes follow the digital mode here. SubCodeCmbChange
    // then narrows them down by subcode mode.
    for (QWidget* w : {static_cast<QWidget*>(subCodeCmb_), static_cast<QWidget*>(syncHeadCk_),
                       static_cast<QWidget*>(muteGapCk_), static_cast<QWidget*>(cdgSyncCk_)})
        w->setEnabled(on);
    // Offset fields stay off while head-position sync is checked, even in digital mode.
    EnableAll(offsetControls_, on && !syncHeadCk_->isChecked());
    // An empty speed list keeps both speed controls off.
    const bool speeds = on && speedCmb_->count() > 0;
    speedCk_->setEnabled(speeds);
    speedCmb_->setEnabled(speeds);
}

void TPlayMethodForm::UpdateSptiCheck()
{
    const int t = Tab();
    if (t < 0)
        return;
    sptiCk_->setEnabled(player_.GetAspiAvails(t) && player_.GetSptiAvails(t));
    // The box is reset to the drive's pending UseSpti, which only StoreDrivePage updates.
    sptiCk_->setChecked(drives_[static_cast<std::size_t>(t)].UseSpti);
}

void TPlayMethodForm::GapCmbChange()
{
    // The second gap method only matters when the first gap mode is not 0. It is also kept off
    // when the first list is disabled because the drive has no ASPI or SPTI.
    const bool on = gapCmb_->currentIndex() != 0 && gapCmb_->isEnabled();
    gapLbl2_->setEnabled(on);
    gapCmb2_->setEnabled(on);
}

void TPlayMethodForm::DrvTypeCmbChange()
{
    const int command = drvTypeCmb_->currentIndex();
    int count;
    // Rip methods 0, 1 and 4 offer all four subcode modes. Methods 2 and 3 offer the first three.
    // Any other index, such as -1 from an empty list, leaves the list unchanged.
    if (command == 0 || command == 1 || command == 4)
        count = 4;
    else if (command == 2 || command == 3)
        count = 3;
    else
        return;
    const int previous = subCodeCmb_->currentIndex();
    // Signals are blocked, so clearing and refilling the list does not run its handlers. Callers
    // run SubCodeCmbChange themselves.
    const QSignalBlocker quiet(subCodeCmb_);
    subCodeCmb_->clear();
    const char* const keys[] = {"SubCodeNo", "SubCodeQ", "SubCodeRW", "SubCodeRAW"};
    for (int i = 0; i < count; ++i)
        subCodeCmb_->addItem(texts_[keys[i]]);
    // A selection that still exists is kept. For example, RAW (index 3) with a change to method 2
    // (count 3) falls back to index 0.
    subCodeCmb_->setCurrentIndex(previous >= 0 && previous < count ? previous : 0);
}

void TPlayMethodForm::SubCodeCmbChange()
{
    const bool d = pmDigital_->isChecked();
    switch (subCodeCmb_->currentIndex()) {
    // With no subcode, the three options are disabled and head sync and gap muting are unchecked.
    // SyncHeadCkClick then re-enables the offset fields for digital play.
    case 0:
        cdgSyncCk_->setEnabled(false);
        syncHeadCk_->setEnabled(false);
        syncHeadCk_->setChecked(false);
        SyncHeadCkClick();
        muteGapCk_->setEnabled(false);
        muteGapCk_->setChecked(false);
        break;
    // Subcode Q allows head sync and gap muting, but not CD+G sync.
    case 1:
        cdgSyncCk_->setEnabled(false);
        syncHeadCk_->setEnabled(d);
        muteGapCk_->setEnabled(d);
        SyncHeadCkClick();
        break;
    // Indices 2 and 3 allow all three options in digital mode. An index of -1 also lands here.
    default:
        for (QWidget* w : {static_cast<QWidget*>(cdgSyncCk_), static_cast<QWidget*>(syncHeadCk_),
                           static_cast<QWidget*>(muteGapCk_)})
            w->setEnabled(d);
        SyncHeadCkClick();
        break;
    }
}

void TPlayMethodForm::SyncHeadCkClick()
{
    // Head-position sync takes the place of a manual offset, so the offset fields are usable only
    // in digital mode with sync unchecked.
    EnableAll(offsetControls_, !syncHeadCk_->isChecked() && pmDigital_->isChecked());
}

void TPlayMethodForm::FillSpeedList(int t)
{
    speedCmb_->clear();
    if (t < 0 || !extras_)
        return;
    const auto& speeds = (*extras_)[static_cast<std::size_t>(t)].ReadSpeeds;
    for (const std::uint32_t s : speeds)
        speedCmb_->addItem(Text(ReadSpeedText(s)));
    // With no detected speeds, the speed checkbox is also unchecked, so StoreDrivePage then stores
    // ReadSpeedEnabled as false.
    if (speeds.empty()) {
        speedCmb_->setEnabled(false);
        speedCk_->setEnabled(false);
        speedCk_->setChecked(false);
        return;
    }
    // Selects the table entry that FindNearestSpeed picks for the pending speed. An index outside
    // the list falls back to entry 0.
    const int at = FindNearestSpeed(speeds, drives_[static_cast<std::size_t>(t)].Drive.ReadSpeed);
    speedCmb_->setCurrentIndex(at >= 0 && at < speedCmb_->count() ? at : 0);
    speedCmb_->setEnabled(pmDigital_->isChecked());
    speedCk_->setEnabled(pmDigital_->isChecked());
}

void TPlayMethodForm::SpeedBtnClick()
{
    const int t = Tab();
    if (t < 0 || !extras_)
        return;
    std::uint32_t found[kMaxSpeeds] = {};
    // Negative or oversized counts from the player are clamped, so the table receives 0 to 72
    // entries from the zeroed buffer.
    const int count = std::clamp(player_.GetReadSpeeds(t, kMaxSpeeds, found), 0, kMaxSpeeds);
    auto& speeds = (*extras_)[static_cast<std::size_t>(t)].ReadSpeeds;
    // This replaces the drive's entry in the attached extras table right away, not in drives_, so
    // the change is kept even if the dialog is cancelled.
    speeds.assign(found, found + count);
    FillSpeedList(t);
}

void TPlayMethodForm::OutputModeCmbChange()
{
    const int kind = outputModeCmb_->currentIndex();
    // Disabled first, so an output mode outside 0 to 2 leaves the device list off and unchanged.
    deviceCmb_->setEnabled(false);
    if (kind < 0 || kind > 2)
        return;
    const QSignalBlocker quiet(deviceCmb_);
    deviceCmb_->clear();
    const int count = kind == 0 ? TKsCdPlayer::GetWaveOutNumDevs()
                      : kind == 1 ? TKsCdPlayer::GetDxOutNumDevs()
                                  : TKsCdPlayer::GetAsioOutNumDevs();
    for (int i = 0; i < count; ++i)
        deviceCmb_->addItem(Text(kind == 0 ? TKsCdPlayer::GetWaveOutDevName(i)
                                 : kind == 1 ? TKsCdPlayer::GetDxOutDevName(i)
                                             : TKsCdPlayer::GetAsioOutDevName(i)));
    const std::uint32_t pending = kind == 0   ? output_.Output.WaveDevIndex
                                  : kind == 1 ? output_.Output.DxDevIndex
                                              : output_.Output.AsioDevIndex;
    // The unsigned comparison also rejects large stored indices. For example, a pending index 5
    // with 3 devices selects device 0, and with no devices nothing is selected. output_ keeps 5
    // until the user picks a device.
    if (pending < static_cast<std::uint32_t>(count))
        deviceCmb_->setCurrentIndex(static_cast<int>(pending));
    else
        deviceCmb_->setCurrentIndex(count > 0 ? 0 : -1);
    deviceCmb_->setEnabled(pmDigital_->isChecked());
}

void TPlayMethodForm::DeviceCmbChange()
{
    // With nothing selected (-1), device 0 is stored.
    const auto at = static_cast<std::uint32_t>(std::max(deviceCmb_->currentIndex(), 0));
    switch (outputModeCmb_->currentIndex()) {
    case 0:
        output_.Output.WaveDevIndex = at;
        break;
    case 1:
        output_.Output.DxDevIndex = at;
        break;
    case 2:
        output_.Output.AsioDevIndex = at;
        break;
    default: break;
    }
}

void TPlayMethodForm::DevCfgBtnClick()
{
    const int kind = outputModeCmb_->currentIndex();
    if (!outputDlg_ || kind < 0 || kind > 2)
        return;
    // Pointers are handed over again before each run, so the output dialog edits this form's
    // current output_ and disk_.
    outputDlg_->SetValues(&output_, &disk_);
    outputDlg_->SetTarget(kind);
    outputDlg_->exec();
}

void TPlayMethodForm::SetAdvancedLayout(bool on)
{
    advPanel_->setVisible(on);
    setWindowTitle(texts_[on ? "TitleAdv" : "TitleEasy"]);
    // advBtn_ is created after the language bindings are registered, so a call arriving before
    // that finds it null.
    if (advBtn_)
        advBtn_->setText(texts_[on ? "EasyBtn" : "AdvBtn"]);
    // What the other layout shows, for those who check every text of the window.
    setProperty("otherStateTexts", QStringList{texts_[on ? "TitleEasy" : "TitleAdv"], texts_[on ? "AdvBtn" : "EasyBtn"]});
    // The layout is activated before reading its minimum size, so the window shrinks right away
    // when the advanced panel is hidden.
    layout()->activate();
    resize(layout()->minimumSize());
}

void TPlayMethodForm::AdvBtnClick()
{
    advMode_ = !advMode_;
    SetAdvancedLayout(advMode_);
}

bool TPlayMethodForm::OkBtnClick()
{
    // The shown page is stored first, so a bad value cancels OK before anything reaches the
    // player.
    if (!StoreDrivePage())
        return false;
    if (context_)
        if (QAction* stop = context_->Action("PlayStop"))
            stop->trigger();
    player_.Stop(); // SetUseSpti is refused while something plays
    // Every drive's pending entry is given back, not only the one shown. Without an extras table,
    // a fresh empty one is passed in its place.
    for (int i = 0; i < player_.GetDriveCount() && i < 26; ++i) {
        TDriveExtras unused;
        GiveDrivePending(player_, i, drives_[static_cast<std::size_t>(i)],
                         extras_ ? (*extras_)[static_cast<std::size_t>(i)] : unused);
    }
    output_.Output.OutputMode = static_cast<std::uint8_t>(std::max(outputModeCmb_->currentIndex(), 0));
    output_.Output.InternalFormat = std::max(intFmtCmb_->currentIndex(), 0);
    GiveOutputPending(player_, output_);
    player_.DeEmphasize = useFilterCk_->isChecked();
    // Index 0 to 5 becomes priority -2 to 3. For example, index 5 sets priority 3.
    player_.SetPlayPriority(static_cast<PlayPriorities>(std::max(priorityCmb_->currentIndex(), 0) - 2));
    return true;
}

} // namespace vantrel
