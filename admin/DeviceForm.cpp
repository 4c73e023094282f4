/*
 * Builds the input form that the device dialogs share and checks what was typed into it. A dialog
 * calls buildDeviceForm once while it is set up, keeps the returned field pointers, and hands them
 * to requirePort and later to the check functions. Each check returns true when the input may be
 * used; otherwise it has already shown the error and moved the focus, so the caller only has to
 * stop.
 */
#include "admin/DeviceForm.h"

#include "base/DeviceRules.h"
#include "widgets/Accessibility.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The form's captions as lupdate finds them: once for each dialog that shows the form.
[[maybe_unused]] constexpr const char *formCaptions[] = {
    QT_TRANSLATE_NOOP("cAddDeviceDialog", "Name:"),  QT_TRANSLATE_NOOP("cAddDeviceDialog", "IP address:"),
    QT_TRANSLATE_NOOP("cAddDeviceDialog", "Port:"),  QT_TRANSLATE_NOOP("cAddDeviceDialog", "Authentication:"),
    QT_TRANSLATE_NOOP("cEditDeviceDialog", "Name:"), QT_TRANSLATE_NOOP("cEditDeviceDialog", "IP address:"),
    QT_TRANSLATE_NOOP("cEditDeviceDialog", "Port:"), QT_TRANSLATE_NOOP("cEditDeviceDialog", "Authentication:"),
};

} // namespace

// The dialog becomes the parent of the fields, so the returned pointers do not own them and are
// valid only while the dialog lives. The dialog must not have a layout yet, as one is installed
// here.
DeviceFields buildDeviceForm(QDialog *dialog, QDialogButtonBox *buttons)
{
    DeviceFields fields;
    // References into fields, so each assignment below also fills the struct that is returned.
    QLineEdit *&name = fields.name;
    QLineEdit *&ip = fields.ip;
    QLineEdit *&port = fields.port;
    QLineEdit *&passcode = fields.passcode;
    name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("le_name"));
    name->setFixedWidth(300);
    name->setMaxLength(256);
    ip = new QLineEdit(dialog);
    ip->setObjectName(QStringLiteral("le_ip"));
    ip->setFixedWidth(100);
    port = new QLineEdit(dialog);
    port->setObjectName(QStringLiteral("le_port"));
    port->setFixedWidth(60);
    port->setMaxLength(5);
    port->setAlignment(Qt::AlignCenter);
    // Stops only non-digits and values above 65535 while typing; the check decides the range.
    port->setValidator(new QIntValidator(1024, 65535, port));
    passcode = new QLineEdit(dialog);
    passcode->setObjectName(QStringLiteral("le_passcode"));
    passcode->setFixedWidth(80);
    // Four characters is the stored length. The limit is set here because checkPortAndPasscode
    // tests only which characters are used, not how many.
    passcode->setMaxLength(4);
    passcode->setAlignment(Qt::AlignCenter);
    passcode->setEchoMode(QLineEdit::Password);

    // Captions are translated in the context of the dialog that shows them.
    const char *context = dialog->metaObject()->className();
    // The class name is the translation context, so a further dialog using this form needs its own
    // entries in formCaptions. Called from a constructor, metaObject() gives the class being
    // constructed, so the call belongs in the constructor of the dialog class itself.
    const auto caption = [context](const char *text) { return QCoreApplication::translate(context, text); };
    auto *grid = new QGridLayout(dialog);
    // Each label names its field for a screen reader.
    const auto label = [dialog, &caption](const char *text, QWidget *field) {
        auto *l = new QLabel(caption(text), dialog);
        Accessibility::label(l, field);
        return l;
    };
    // Four columns: the name field spans the last three, while address and port share the row
    // below.
    grid->addWidget(label("Name:", name), 0, 0, 1, 1, Qt::AlignLeft);
    grid->addWidget(name, 0, 1, 1, 3, Qt::AlignLeft);
    grid->addWidget(label("IP address:", ip), 1, 0, 1, 1, Qt::AlignLeft);
    grid->addWidget(ip, 1, 1, 1, 1, Qt::AlignLeft);
    grid->addWidget(label("Port:", port), 1, 2, 1, 1, Qt::AlignRight);
    grid->addWidget(port, 1, 3, 1, 1, Qt::AlignRight);
    grid->addWidget(label("Authentication:", passcode), 2, 0, 1, 1, Qt::AlignLeft);
    grid->addWidget(passcode, 2, 1, 1, 1, Qt::AlignLeft);
    // An empty label keeps a blank row between the fields and the buttons.
    grid->addWidget(new QLabel(dialog), 3, 0, 1, 4, Qt::AlignCenter);
    grid->addWidget(buttons, 4, 0, 1, 4, Qt::AlignCenter);
    dialog->setLayout(grid);
    return fields;
}

bool checkName(QDialog *dialog, QLineEdit *name)
{
    const QString problem = DeviceRules::nameProblem(name->text());
    if (problem.isEmpty())
        return true;
    Dialogs::showError(dialog, QCoreApplication::translate("DeviceForm", "Invalid Name"), problem);
    name->setFocus();
    return false;
}

// Reads only the port and passcode fields. The port is tested first, so *value may already be
// filled when the passcode fails; use it only after a true result.
bool checkPortAndPasscode(QDialog *dialog, const DeviceFields &fields, quint16 *value)
{
    QLineEdit *port = fields.port;
    QLineEdit *passcode = fields.passcode;
    if (!DeviceRules::isValidPort(port->text(), value)) {
        Dialogs::showError(
            dialog, QCoreApplication::translate("DeviceForm", "Port error"),
            QCoreApplication::translate(
                "DeviceForm", "The port entered is invalid. The port must be a integer value between 1025 and 65534."));
        port->setFocus();
        return false;
    }
    if (!DeviceRules::isValidPasscode(passcode->text())) {
        Dialogs::showError(dialog, QCoreApplication::translate("DeviceForm", "Passcode error"),
                           QCoreApplication::translate("DeviceForm",
                                                       "The passcode entered is invalid. The passcode may "
                                                       "only contain the numbers 0-9 and the characters "
                                                       "'*' and '#'."));
        passcode->setFocus();
        return false;
    }
    return true;
}

// Only an empty field disables the button. A port such as 80 enables it and is then refused by
// checkPortAndPasscode.
void requirePort(QLineEdit *port, QPushButton *confirm)
{
    const auto update = [port, confirm] {
        const bool empty = port->text().isEmpty();
        const QString why = empty ? QCoreApplication::translate("DeviceForm", "A port is required.") : QString();
        confirm->setEnabled(!empty);
        confirm->setToolTip(why);
        port->setToolTip(why);
    };
    // With confirm as the context object, the connection ends when the button is destroyed.
    QObject::connect(port, &QLineEdit::textChanged, confirm, update);
    // textChanged reports later changes only, so the starting state is set by hand.
    update();
}
