/*
 * Builds the modal About dialog: a bold product name, the compiled-in version, a fixed credit
 * line, a word-wrapped message whose text comes from the language bindings, and a web-page button
 * beside the stock OK button.
 */
#include "app/AboutBox.h"

#include <QDesktopServices>
#include <QPushButton>

namespace vantrel {

TAboutBox::TAboutBox() : TMainFormDialog("AboutDlg", "AboutDlg", "Title", true)
{
    setModal(true);
    auto* body = new QVBoxLayout;
    auto* name = Named(new QLabel(QStringLiteral("Vantrel CD Player"), this), "ProductName");
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    name->setFont(bold);
    body->addWidget(name);
    body->addWidget(Named(new QLabel(QStringLiteral("Version " VANTREL_VERSION), this), "Version"));
    body->addWidget(Named(new QLabel(QStringLiteral("ASIO Technology by Steinberg."), this), "AsioLbl"));
    auto* message = Named(new QLabel(this), "MessageLbl");
    message->setWordWrap(true);
    // Language texts write line breaks as the two characters backslash and n, so a text "A\nB" is
    // turned into two real lines here; the lambda keeps the label pointer, which the dialog owns
    // as the label's parent.
    bindings_.Add("AboutDlg", "Msg", [message](QString t) { message->setText(t.replace(QLatin1String("\\n"), QLatin1String("\n"))); });
    body->addWidget(message);
    auto* web = Named(new QPushButton(QStringLiteral("&WebSite"), this), "Button1");
    buttons_->addButton(web, QDialogButtonBox::ActionRole);
    // The user's locale is read at each click, not when the dialog is built.
    connect(web, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(WebPage(UserLocaleIsJapanese())); });
    // OK becomes the default button, so Enter closes the dialog.
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
    SetBody(body);
}

QUrl TAboutBox::WebPage(bool japanese)
{
    return QUrl(japanese ? QStringLiteral("https://vantrel.org/ja/") : QStringLiteral("https://vantrel.org/"));
}

} // namespace vantrel
