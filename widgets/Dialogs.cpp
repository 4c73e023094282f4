#include "widgets/Dialogs.h"

#include "base/DeviceRules.h"
#include "protocol/SIP_Device.h"
#include "widgets/cFormScale.h"

#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardItemModel>

#include <algorithm>
#include <vector>

namespace Dialogs {

void fixSize(QDialog *dialog)
{
    // A dialog sizes itself to its contents; only its fixed field widths follow the font.
    cFormScale(dialog->font()).apply(dialog);
    // Read after the scaling, since the widened fields enlarge the hint.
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
    QStringList names;
    names.reserve(list->size());
    for (const SIP_Device *listed : std::as_const(*list))
        names << listed->name();
    list->insert(DeviceRules::placeByName(names, device->name()), device);
}

void insertAllByName(QList<SIP_Device *> *list, const QList<SIP_Device *> &devices)
{
    const auto greater = [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) > 0;
    };
    // insertByName() puts a device before the first one of greater name, so its place depends only
    // on the greatest name so far: on the running maximum, which never falls and can be searched.
    QList<QString> highest;
    highest.reserve(list->size());
    for (const SIP_Device *device : std::as_const(*list))
        highest << (highest.isEmpty() || greater(device->name(), highest.constLast()) ? device->name()
                                                                                      : highest.constLast());
    struct Placed
    {
        qsizetype before; // the index in `list` it goes in front of
        SIP_Device *device;
    };
    std::vector<Placed> placed;
    placed.reserve(size_t(devices.size()));
    for (SIP_Device *device : devices) {
        const QString name = device->name();
        const auto at = std::upper_bound(highest.cbegin(), highest.cend(), name,
                                         [&greater](const QString &n, const QString &h) { return greater(h, n); });
        placed.push_back({qsizetype(at - highest.cbegin()), device});
    }
    // In front of the same device, new ones are in name order and equal names keep theirs.
    std::stable_sort(placed.begin(), placed.end(), [&greater](const Placed &a, const Placed &b) {
        return a.before != b.before ? a.before < b.before : greater(b.device->name(), a.device->name());
    });
    QList<SIP_Device *> merged;
    merged.reserve(list->size() + devices.size());
    auto next = placed.cbegin();
    for (qsizetype i = 0; i <= list->size(); ++i) {
        for (; next != placed.cend() && next->before == i; ++next)
            merged << next->device;
        if (i < list->size())
            merged << list->at(i);
    }
    *list = std::move(merged);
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
