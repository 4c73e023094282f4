#include "admin/DialogCommon.h"

#include "admin/FormScale.h"
#include "protocol/SIP_Device.h"

#include <QDialog>
#include <QHostAddress>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>

namespace Dialogs {

void fixSize(QDialog *dialog)
{
    // A dialog sizes itself to its contents; only its fixed field widths follow the font.
    FormScale(dialog->font()).apply(dialog);
    const QSize hint = dialog->sizeHint();
    dialog->resize(hint);
    dialog->setMinimumSize(hint);
    dialog->setMaximumSize(hint);
}

void showError(QWidget *parent, const QString &title, const QString &text, const QString &informative)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    if (!informative.isEmpty())
        box.setInformativeText(informative);
    box.exec();
}

void insertByName(QList<SIP_Device *> *list, SIP_Device *device)
{
    const QString name = device->name();
    for (qsizetype i = 0; i < list->size(); ++i) {
        if (QString::compare(list->at(i)->name(), name, Qt::CaseInsensitive) > 0) {
            list->insert(i, device);
            return;
        }
    }
    list->append(device);
}

bool isValidPasscode(const QString &passcode)
{
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[0-9*#]*")));
    return allowed.match(passcode).hasMatch();
}

QString paddedPasscode(const QString &passcode)
{
    return passcode.leftJustified(4, QLatin1Char('F'));
}

// Four decimal parts joined by dots: QHostAddress alone would also take "192.168.1" or "0x1.2.3.4".
// No part with a leading zero: replies name the device without them, so it would never come online.
bool isDottedIPv4(const QString &text)
{
    // Anchored to the whole text: "$" alone also matches before a final line end.
    static const QRegularExpression dotted(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}")));
    if (!dotted.match(text).hasMatch())
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    return std::all_of(parts.cbegin(), parts.cend(),
                       [](const QString &part) {
                           return part.toInt() <= 255 && (part.size() == 1 || part.at(0) != QLatin1Char('0'));
                       }) &&
           QHostAddress(text).protocol() == QAbstractSocket::IPv4Protocol;
}

bool isValidPort(const QString &text, quint16 *port)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 1025 || value > 65534)
        return false;
    if (port)
        *port = quint16(value);
    return true;
}

} // namespace Dialogs
