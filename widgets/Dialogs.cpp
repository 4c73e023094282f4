#include "widgets/Dialogs.h"

#include "base/DeviceRules.h"
#include "protocol/SIP_Device.h"
#include "widgets/cFormScale.h"

#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardItemModel>

namespace Dialogs {

void fixSize(QDialog *dialog)
{
    // A dialog sizes itself to its contents; only its fixed field widths follow the font.
    cFormScale(dialog->font()).apply(dialog);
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

void addDevices(QComboBox *box, const QList<SIP_Device *> &devices)
{
    auto *model = qobject_cast<QStandardItemModel *>(box->model());
    if (!model) {
        for (const SIP_Device *device : devices)
            box->addItem(DeviceRules::shownName(device->name()), device->ip());
        return;
    }
    if (devices.isEmpty())
        return;
    QList<QStandardItem *> items;
    items.reserve(devices.size());
    for (const SIP_Device *device : devices) {
        auto *item = new QStandardItem(DeviceRules::shownName(device->name()));
        item->setData(device->ip(), Qt::UserRole);
        items << item;
    }
    model->invisibleRootItem()->appendRows(items);
}

} // namespace Dialogs
