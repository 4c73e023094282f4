/*
 * Builds the About box as a modal child of the given parent and hands it back without showing it.
 * The widgets go into the grid first, then the size is fixed from the finished contents, and
 * placement comes last because it reads the dialog's frame size. Changing that order would size or
 * centre the dialog on wrong measurements.
 */
#include "admin/AboutDialog.h"

#include "widgets/DialogPlacement.h"
#include "widgets/Dialogs.h"
#include "widgets/StyleSheets.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

QDialog *createAboutDialog(QWidget *parent)
{
    // The captions belong to the main window, whose about() shows this dialog.
    const auto caption = [](const char *text) { return QCoreApplication::translate("Doorlinx", text); };
    auto *dialog = new QDialog(parent);
    dialog->setModal(true);
    dialog->setWindowTitle(caption(QT_TRANSLATE_NOOP("Doorlinx", "About")));
    dialog->setStyleSheet(StyleSheets::readOnlyLineEdit());
    dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *logo = new QLabel(QStringLiteral("Logo"), dialog);
    logo->setObjectName(QStringLiteral("lbl_logo"));
    // Without the resource (as in the tests, which do not link it) the cell stays empty.
    logo->setPixmap(QPixmap(QStringLiteral(":/Setup/Resources/Logo.bmp")));
    logo->setMinimumSize(32, 32);

    auto *button = new QPushButton(caption(QT_TRANSLATE_NOOP("Doorlinx", "OK")), dialog);
    QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::close);

    auto *grid = new QGridLayout(dialog);
    // The logo spans rows 0 to 3 of the left column, next to the four labels on the right, and the
    // button spans both columns in row 4. The labels without text only keep rows 1 and 3 open as
    // spacing.
    grid->addWidget(logo, 0, 0, 4, 1, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("  Veltrona.Doorlinx v1.0.2  "), dialog), 0, 1, 1, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(dialog), 1, 1, 1, 1, Qt::AlignCenter);
    grid->addWidget(
        new QLabel(caption(QT_TRANSLATE_NOOP("Doorlinx", "  Intercom remote client by Veltrona  ")), dialog), 2, 1, 1,
        1, Qt::AlignCenter);
    grid->addWidget(new QLabel(dialog), 3, 1, 1, 1, Qt::AlignCenter);
    grid->addWidget(button, 4, 0, 1, 2, Qt::AlignCenter);
    dialog->setLayout(grid);

    Dialogs::fixSize(dialog);
    placeDialog(dialog, parent, Placement::CentredUpperQuarter);
    return dialog;
}
