// The one QApplication of a window test program, made by the first suite that needs it.
#pragma once

#include <QApplication>

namespace vantrel::testing {

inline void EnsureQtApp()
{
    static int argc = 1;
    static char name[] = "app_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

} // namespace vantrel::testing
