// The About box: the program's name and version, a message from the language table and
// a button that opens the program's web page (the Japanese one for a Japanese user).
#pragma once

#include <QUrl>

#include "app/WindowBase.h"

namespace vantrel {

class TAboutBox : public TMainFormDialog {
public:
    TAboutBox();
    // The page Button1 opens for this user.
    static QUrl WebPage(bool japanese);
};

} // namespace vantrel
