// The disc identifier dialog: the CD Player and CDDB identifiers of the playing track's
// disc, or "No track playing".
#pragma once

#include "app/WindowBase.h"

class QLineEdit;

namespace vantrel {

class TKsCdPlayer;

class TCddbIdForm : public TMainFormDialog {
public:
    explicit TCddbIdForm(TKsCdPlayer& player);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TKsCdPlayer& player_;
    QLineEdit *CdpIniIdEdit, *CddbIdEdit;
    QString noTrack_;
};

} // namespace vantrel
