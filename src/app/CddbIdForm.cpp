/*
 * Shows the identifiers of the current track's disc in two read-only boxes, and is filled again
 * each time the dialog is shown rather than once when it is built.
 */
#include "app/CddbIdForm.h"

#include <QFormLayout>
#include <QLineEdit>

#include "drive/TrackInfo.h"
#include "engine/KsCdPlayer.h"

namespace vantrel {

namespace {
constexpr const char* kSection = "DiscInfoDlg";
}

TCddbIdForm::TCddbIdForm(TKsCdPlayer& player) : TMainFormDialog("DiscIdDlg", kSection, "Title", true), player_(player)
{
    setModal(true);
    auto* body = new QFormLayout;
    CdpIniIdEdit = Named(new QLineEdit(this), "CdpIniIdEdit");
    CddbIdEdit = Named(new QLineEdit(this), "CddbIdEdit");
    CdpIniIdEdit->setReadOnly(true);
    CddbIdEdit->setReadOnly(true);
    body->addRow(Named(new QLabel(this), "CdpIniIdLbl", kSection, "DiscNo"), CdpIniIdEdit);
    body->addRow(Named(new QLabel(this), "CddbIdLbl", kSection, "DiscId"), CddbIdEdit);
    // The language binding stores the "NoTrack" text so that showEvent can put it in both boxes
    // when no track is current.
    bindings_.Add(kSection, "NoTrack", [this](const QString& t) { noTrack_ = t; });
    SetBody(body);
    SetDesignWidth(260);
}

void TCddbIdForm::showEvent(QShowEvent* event)
{
    TMainFormDialog::showEvent(event);
    const TTrackInfo* track = player_.GetCurrentTrack();
    if (!track) {
        CdpIniIdEdit->setText(noTrack_);
        CddbIdEdit->setText(noTrack_);
        return;
    }
    // A CD Player identifier of "0" is shown as N/A; the CDDB identifier is always shown as it is.
    CdpIniIdEdit->setText(track->CdPlayerIdText == "0" ? QStringLiteral("N/A") : QString::fromStdString(track->CdPlayerIdText));
    CddbIdEdit->setText(QString::fromStdString(track->CddbIdText));
}

} // namespace vantrel
