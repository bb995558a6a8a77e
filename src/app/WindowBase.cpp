/*
 * Builds the shared parts of the two base windows: the object name, the caption bound to the
 * language table and, for the dialog, a vertical layout with a stretch above a button box that is
 * wired to accept and reject.
 */
#include "app/WindowBase.h"

namespace vantrel {

TToolWindow::TToolWindow(std::string objectName, std::string section, std::string titleKey) : QWidget(nullptr)
{
    setObjectName(QString::fromStdString(objectName));
    // With an empty titleKey, the tool window gets no caption binding.
    if (!titleKey.empty())
        bindings_.Add(section, titleKey, [this](const QString& text) { setWindowTitle(text); });
}

void TToolWindow::setVisible(bool visible)
{
    // Runs before the base call so that the content exists before the window shows. It runs on
    // every showing, not only the first.
    if (visible)
        PrepareToShow();
    QWidget::setVisible(visible);
}

TSettingsDialog::TSettingsDialog(std::string objectName, std::string section, std::string titleKey, bool okOnly)
    : QDialog(nullptr)
{
    setObjectName(QString::fromStdString(objectName));
    bindings_.Add(section, titleKey, [this](const QString& text) { setWindowTitle(text); });
    auto* layout = new QVBoxLayout(this);
    // This stretch keeps the buttons at the bottom; SetBody inserts the controls' layout at index
    // 0, above it.
    layout->addStretch(1);
    buttons_ =
        new QDialogButtonBox(okOnly ? QDialogButtonBox::Ok : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bindings_.Add("General", "OKBtn", [this](const QString& t) { buttons_->button(QDialogButtonBox::Ok)->setText(t); });
    // The Cancel binding is added only when the box has that button.
    if (!okOnly)
        bindings_.Add("General", "CancelBtn",
                      [this](const QString& t) { buttons_->button(QDialogButtonBox::Cancel)->setText(t); });
}

} // namespace vantrel
