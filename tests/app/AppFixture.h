// The windows started as the program starts them, on the offscreen platform, with a
// generated disc in an emulated drive; shared by the window tests.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPixmap>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "DriveSession.h"
#include "app/AppWindows.h"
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
    for (QLabel* l : w.findChildren<QLabel*>())
        texts.insert(l->text());
    for (QGroupBox* g : w.findChildren<QGroupBox*>())
        texts.insert(g->title());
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
        vdrive::DiscPlan plan;
        std::string error, image;
        fs::create_directories(dir.File("disc"));
        ASSERT_TRUE(vdrive::ParseDiscPlan("disc title=\"Demo\"\ntrack length=00:04:00\ntrack length=00:03:00", plan, error));
        ASSERT_TRUE(vdrive::MakeDisc(plan, dir.File("disc"), image, error)) << error;
        ASSERT_TRUE(session.Open(image, "", error)) << error;
        ::setenv("LANG", "C", 1);
    }

    // Starts the windows as the program does, up to the end of the deferred start-up.
    void Start(TStartupArgs args = {})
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

    std::vector<std::pair<QWidget*, ILangWindow*>> AllWindows() const
    {
        std::vector<std::pair<QWidget*, ILangWindow*>> all{{main.get(), main.get()}};
        const auto widgets = windows->All();
        for (QWidget* w : widgets)
            all.emplace_back(w, dynamic_cast<ILangWindow*>(w));
        return all;
    }

    // Each window shows each text bound to it, as the loaded table has it.
    void ExpectEveryBoundTextShown(const TLanguageTexts& texts)
    {
        for (const auto& [widget, lang] : AllWindows()) {
            const auto shown = TextsOf(*widget);
            for (const auto& b : lang->LanguageBindings().Bindings())
                EXPECT_TRUE(shown.count(Caption(texts, b.section, b.key)))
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

    testing::TempDir dir;
    TAppPaths paths;
    cli::DriveSession session;
    std::unique_ptr<TAppWindows> windows; // outlives the main window, as in the program
    std::unique_ptr<TQvpMainFrm> main;
};


} // namespace vantrel
