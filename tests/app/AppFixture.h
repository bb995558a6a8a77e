// The program's windows built in-process as the program builds them: the program's folder
// with the language files, a settings folder, and a disc made for the test in an emulated
// drive. A test writes the settings it needs and then starts the windows.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "DriveSession.h"
#include "app/AppWindows.h"
#include "app/QvpMainFrm.h"
#include "common/TempDir.h"
#include "vdrive/DiscMaker.h"

namespace vantrel::testing {

class AppStart : public ::testing::Test {
protected:
    // The disc in the emulated drive, as a disc plan of mkdisc.
    virtual std::string DiscPlan() const
    {
        return "disc title=\"Demo\"\ntrack length=00:04:00\ntrack length=00:03:00";
    }

    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::create_directories(dir.File("bin"));
        for (const char* f : {"English.elf", "Japanese.elf"})
            fs::copy_file(std::string(APP_SHARE_DIR) + "/" + f, dir.File("bin/") + f);
        paths.exeDir = paths.shareDir = dir.File("bin");
        paths.settingsDir = dir.File("conf");
        fs::create_directories(paths.settingsDir);
        paths.mainIni = dir.File("conf/vantrel.ini");
        paths.driveIni = dir.File("conf/Drive.ini");
        vdrive::DiscPlan plan;
        std::string error, image;
        fs::create_directories(dir.File("disc"));
        ASSERT_TRUE(vdrive::ParseDiscPlan(DiscPlan(), plan, error)) << error;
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

    TempDir dir;
    TAppPaths paths;
    cli::DriveSession session;
    std::unique_ptr<TAppWindows> windows; // outlives the main window, as in the program
    std::unique_ptr<TQvpMainFrm> main;
};

} // namespace vantrel::testing
