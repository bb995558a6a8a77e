// The base classes of the program's windows: a tool window and a settings dialog with
// their captions and buttons from the language table, a dialog that edits the settings
// through the application's context, and a window made the first time it is asked for.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "app/AppContext.h"
#include "app/LangBinding.h"

namespace vantrel {

// A tool window: a top-level window with a title from the language table.
class TToolWindow : public QWidget, public ILangWindow {
    Q_OBJECT
public:
    TToolWindow(std::string objectName, std::string section, std::string titleKey);
    void ApplyLanguage(const TLanguageTexts& texts) override { bindings_.Apply(*this, texts); }
    const TLangBindings& LanguageBindings() const override { return bindings_; }
    // Before it shows, the window makes what it left for its showing (PrepareToShow).
    void setVisible(bool visible) override;

protected:
    // Runs before each showing: what a window that stays hidden never needs (a table, a
    // picture, sizes measured in its fonts) is made here rather than at start-up.
    virtual void PrepareToShow() {}

    TLangBindings bindings_;
};

// A settings dialog: a title from the language table and the OK and Cancel buttons.
class TSettingsDialog : public QDialog, public ILangWindow {
    Q_OBJECT
public:
    // okOnly: a dialog that only informs has no Cancel.
    TSettingsDialog(std::string objectName, std::string section, std::string titleKey, bool okOnly = false);
    void ApplyLanguage(const TLanguageTexts& texts) override { bindings_.Apply(*this, texts); }
    const TLangBindings& LanguageBindings() const override { return bindings_; }

protected:
    TLangBindings bindings_;
    QDialogButtonBox* buttons_ = nullptr;
};

// A settings dialog that edits the settings and the player: it reaches them through the
// application's context once the windows are connected, lays its controls out above the
// buttons, and applies on OK (and on Apply where it has that button).
class TMainFormDialog : public TSettingsDialog {
public:
    using TSettingsDialog::TSettingsDialog;
    void SetContext(TAppContext& context) { context_ = &context; }

protected:
    // What OK and Apply do.
    virtual void Apply() {}
    void accept() override
    {
        Apply();
        QDialog::accept();
    }
    // The controls' layout, above the buttons.
    void SetBody(QLayout* body) { static_cast<QVBoxLayout*>(layout())->insertLayout(0, body); }
    // The narrowest the window may be, and wider when its texts need more.
    void SetDesignWidth(int width) { designWidth_ = width; }
    void showEvent(QShowEvent* event) override
    {
        if (designWidth_ > 0) {
            setMinimumWidth(0);
            setMinimumWidth(std::max(designWidth_, minimumSizeHint().width()));
        }
        TSettingsDialog::showEvent(event);
    }
    void AddApplyButton()
    {
        QAbstractButton* apply = buttons_->addButton(QDialogButtonBox::Apply);
        bindings_.Add("General", "ApplyBtn", [apply](const QString& t) { apply->setText(t); });
        connect(apply, &QAbstractButton::clicked, this, [this] { Apply(); });
    }
    // The widget, named, with its caption from the language table (a group's with a blank
    // on either side).
    template <class W> W* Named(W* widget, const char* name, const char* section = nullptr, const char* key = nullptr)
    {
        widget->setObjectName(QString::fromUtf8(name));
        if constexpr (std::is_base_of_v<QGroupBox, W>) {
            if (key)
                bindings_.Add(section, key, [widget](const QString& t) {
                    widget->setTitle(QLatin1Char(' ') + t + QLatin1Char(' '));
                });
        } else if constexpr (requires { widget->setText(QString()); }) {
            if (key)
                bindings_.Add(section, key, [widget](const QString& t) { widget->setText(t); });
        }
        return widget;
    }

    TAppContext* context_ = nullptr;

private:
    int designWidth_ = 0;
};

// What every window held on demand offers whatever its type.
class TOnDemandWindow {
public:
    // The window, made if it was not yet.
    virtual QWidget* Widget() const = 0;
    // The window if it was made, else null.
    virtual QWidget* MadeWidget() const = 0;
    // Runs what a newly made window is given again on a window made earlier; nothing if
    // it was not made.
    virtual void Refresh() const = 0;

protected:
    ~TOnDemandWindow() = default;
};

// A window held from the first time it is asked for. Most dialogs are never opened in a
// session, and making every one of them at start-up took longer than the rest of showing
// the main window; the tool windows that follow the play are made at once.
template <class T> class TOnDemand : public TOnDemandWindow {
public:
    // make builds the window; ready then gives it what the windows made earlier were given.
    void SetMaker(std::function<std::unique_ptr<T>()> make, std::function<void(T&)> ready)
    {
        make_ = std::move(make);
        ready_ = std::move(ready);
    }
    T* get() const
    {
        if (!window_ && make_) {
            window_ = make_();
            ready_(*window_);
        }
        return window_.get();
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    // The window if it was made, else null.
    T* IfMade() const { return window_.get(); }

    QWidget* Widget() const override { return get(); }
    QWidget* MadeWidget() const override { return window_.get(); }
    void Refresh() const override
    {
        if (window_ && ready_)
            ready_(*window_);
    }

private:
    std::function<std::unique_ptr<T>()> make_;
    std::function<void(T&)> ready_;
    mutable std::unique_ptr<T> window_;
};

} // namespace vantrel
