#ifndef JORV_GUIFORM_H
#define JORV_GUIFORM_H

#include <jorvguiframe/guilogging.h>

#include <QtCore/qglobal.h>

#include <memory>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace jvl {

// What a GUI plug-in's form gives the frame: the two steps of a Designer form compiled by
// uic. The frame runs setupUi once on the instance's GenericWidget (the form's top widget;
// uic names it only when it has no name yet, so the frame's name stays), then binds the
// form through the single JorvAutoConnectWidget that setupUi created among the widget's
// descendants, and runs retranslateUi again on every language change. retranslateUi sets
// the window title, to which the frame appends the instance and the date and time.
//
// Resources of a plug-in <name>: ":/<name>/" (window icon, "<name>.html" help page and its
// pictures) and ":/translations/<name>_<language>.qm"; the host installs translators, the
// frame none. A tag-bound widget whose whatsThis holds ".htm" gets it as its F1 help link,
// written "<name>/<name>.html#<anchor>".
class GuiForm
{
public:
    virtual ~GuiForm() = default;
    virtual void setupUi(QWidget *form) = 0;
    virtual void retranslateUi(QWidget *form) = 0;
};

// The form of a uic class (Ui::<FormName>).
template <class Ui>
class UicGuiForm final : public GuiForm
{
public:
    void setupUi(QWidget *form) override { m_ui.setupUi(form); }
    void retranslateUi(QWidget *form) override { m_ui.retranslateUi(form); }

private:
    Ui m_ui;
};

// Makes the form of one GUI instance. Every GUI plug-in defines it once, with
// JORV_GUI_FORM in one of its source files (which defines lcGui() too).
std::unique_ptr<GuiForm> CreateGuiForm();

} // namespace jvl

// JORV_GUI_FORM(Ui::MyForm, "myform"): the plug-in's form and its logging category
// ("jorv.gui.myform"), for the frame built into it.
#define JORV_GUI_FORM(UiClass, name)                                                               \
    std::unique_ptr<jvl::GuiForm> jvl::CreateGuiForm()                                             \
    {                                                                                              \
        return std::make_unique<jvl::UicGuiForm<UiClass>>();                                      \
    }                                                                                              \
    const QLoggingCategory &jvl::lcGui()                                                           \
    {                                                                                              \
        static const QLoggingCategory category("jorv.gui." name);                                 \
        return category;                                                                           \
    }

#endif // JORV_GUIFORM_H
