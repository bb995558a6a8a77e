// The windows started as the program starts them, on the offscreen platform, with a
// generated disc in an emulated drive: the fixture the window tests share.
#pragma once

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QAbstractButton>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "session/DriveSession.h"
#include "app/AppWindows.h"
#include "app/PlayListForm.h"
#include "app/QvpMainFrm.h"
#include "common/TempDir.h"
#include "vdrive/DiscMaker.h"

namespace vantrel {

namespace fs = std::filesystem;

inline const std::string kShare = APP_SHARE_DIR;

// Every text a person can see in a window: title, menus, actions and hints, buttons, labels.
inline std::set<QString> TextsOf(QWidget& w)
{
    std::set<QString> texts{w.windowTitle()};
    for (QAction* a : w.findChildren<QAction*>())
        texts.insert({a->text(), a->toolTip()});
    for (QMenu* m : w.findChildren<QMenu*>())
        texts.insert(m->title());
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        texts.insert(b->text());
    for (QLabel* l : w.findChildren<QLabel*>()) {
        texts.insert(l->text());
        texts.insert(QString(l->text()).replace(QLatin1Char('\n'), QLatin1String("\\n"))); // as the table writes it
    }
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
        texts.insert(g->title());
        texts.insert(g->title().trimmed());
    }
    for (QComboBox* c : w.findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i)
            texts.insert(c->itemText(i));
    // Texts a window shows in another of its states (a layout it is not in now).
    for (const QString& t : w.property("otherStateTexts").toStringList())
        texts.insert(t);
    for (QWidget* c : w.findChildren<QWidget*>())
        texts.insert(c->toolTip());
    return texts;
}

// Texts a window shows only when it has something to say: the editor's failed save, the
// identifier dialog without a track (their own tests show them).
inline const std::set<std::pair<std::string, std::string>> kShownOnDemand = {{"EditForm", "SaveFailed"},
                                                                             {"DiscInfoDlg", "NoTrack"}};

// The program's folder (language files), its settings folder and a demo disc.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.File("bin"));
        for (const char* f : {"English.elf", "Japanese.elf"})
            fs::copy_file(kShare + "/" + f, dir.File("bin/") + f);
        paths.exeDir = paths.shareDir = dir.File("bin");
        paths.settingsDir = dir.File("conf");
        fs::create_directories(paths.settingsDir);
        paths.mainIni = dir.File("conf/vantrel.ini");
        paths.driveIni = dir.File("conf/Drive.ini");
        std::string error;
        image = MakeImage(Plan(), "disc");
        ASSERT_FALSE(image.empty());
        ASSERT_TRUE(session.Open(image, DriveOptions(), error)) << error;
        ::setenv("LANG", "C", 1);
    }

    // The disc in the drive at start, as a disc plan, and the drive's options.
    virtual std::string Plan() const
    {
        return "disc title=\"Demo\"\ntrack length=00:04:00\ntrack length=00:03:00";
    }
    virtual std::string DriveOptions() const { return {}; }

    // Writes a disc image of the plan into its own folder; the image's path, or empty.
    std::string MakeImage(const std::string& planText, const std::string& folder)
    {
        vdrive::DiscPlan plan;
        std::string error, path;
        fs::create_directories(dir.File(folder));
        EXPECT_TRUE(vdrive::ParseDiscPlan(planText, plan, error)) << error;
        EXPECT_TRUE(vdrive::MakeDisc(plan, dir.File(folder), path, error)) << error;
        return path;
    }

    // Runs the event loop until done() or the time is up; done()'s last answer.
    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // Starts the windows as the program does, up to the end of the deferred start-up and
    // the disc reads it began.
    void Start(TStartupArgs args = {})
    {
        StartWindows(std::move(args));
        WaitForLoads();
    }

    // The same without waiting for the disc reads.
    void StartWindows(TStartupArgs args = {})
    {
        main = std::make_unique<TQvpMainFrm>(paths, session, std::move(args));
        windows = std::make_unique<TAppWindows>();
        windows->Create(main->Player());
        main->SetWindows(windows.get());
        for (ILangWindow* w : windows->InLanguageOrder())
            w->ApplyLanguage(main->Texts());
        main->show();
        main->DeferredStartup();
        QApplication::processEvents();
    }

    // Closes the program as a person does: the settings files are written.
    void CloseProgram()
    {
        main->close();
        main.reset();
        windows.reset();
    }

    // Closes the program and starts it again.
    void Restart(TStartupArgs args = {})
    {
        CloseProgram();
        Start(std::move(args));
    }

    // Discs are read on the controller's worker: until the reads and track starts under way
    // have ended and the commands waiting for them have run.
    void WaitForLoads() const
    {
        EXPECT_TRUE(WaitFor([this] { return main->Controller().Idle(); }, std::chrono::seconds(30)));
    }

    std::vector<std::pair<QWidget*, ILangWindow*>> AllWindows() const
    {
        std::vector<std::pair<QWidget*, ILangWindow*>> all{{main.get(), main.get()}};
        windows->MakeAll();
        const auto widgets = windows->All();
        for (QWidget* w : widgets)
            all.emplace_back(w, dynamic_cast<ILangWindow*>(w));
        // The track list's own dialog.
        TPositionDlg& position = windows->PlayListForm->PositionDlg();
        all.emplace_back(&position, &position);
        return all;
    }

    // Each window shows each text bound to it, as the loaded table has it.
    void ExpectEveryBoundTextShown(const TLanguageTexts& texts)
    {
        for (const auto& [widget, lang] : AllWindows()) {
            const auto shown = TextsOf(*widget);
            for (const auto& b : lang->LanguageBindings().Bindings())
                EXPECT_TRUE(shown.count(Caption(texts, b.section, b.key)) || kShownOnDemand.count({b.section, b.key}))
                    << widget->objectName().toStdString() << ": " << b.section << "/" << b.key << " = "
                    << texts.Display(b.section, b.key);
        }
    }

    // Saved for a person to look at; a run at device-pixel ratio 2 saves its own copies.
    void Screenshot(std::string name)
    {
        if (main->devicePixelRatio() > 1.5)
            name.insert(name.rfind('.'), "@2x");
        QDir().mkpath(QStringLiteral(SCREENS_DIR));
        main->grab().save(QString::fromStdString(std::string(SCREENS_DIR) + "/" + name));
        QMenu* menu = main->findChild<QMenu*>(QStringLiteral("Play"));
        menu->popup(main->mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        menu->grab().save(QString::fromStdString(std::string(SCREENS_DIR) + "/menu-" + name));
        menu->hide();
    }

    // Any window, saved for a person to look at (name without ".png").
    void ScreenshotOf(QWidget& window, std::string name)
    {
        if (window.devicePixelRatio() > 1.5)
            name += "@2x";
        QDir().mkpath(QStringLiteral(SCREENS_DIR));
        window.grab().save(QString::fromStdString(std::string(SCREENS_DIR) + "/" + name + ".png"));
    }

    testing::TempDir dir;
    TAppPaths paths;
    std::string image;
    DriveSession session;
    std::unique_ptr<TAppWindows> windows; // outlives the main window, as in the program
    std::unique_ptr<TQvpMainFrm> main;
};

} // namespace vantrel
