#include "monitor/cStatusWindow.h"

#include "app/IniSettings.h"
#include "protocol/SIP_Device.h"

#include <QCloseEvent>
#include <QSettings>
#include <QShortcut>

cStatusWindow::cStatusWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cStatusWindow"));
    setWindowTitle(tr("Status Window"));
    setFixedSize(1001, 570);
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=true] { background-color: rgb(241, 239, 226) }"));

    settings = std::make_unique<QSettings>(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    move(Ini::value(*settings, QStringLiteral("StatusWindow/xpos"), 0).toInt(),
         Ini::value(*settings, QStringLiteral("StatusWindow/ypos"), 0).toInt());

    shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
}

cStatusWindow::~cStatusWindow()
{
    Ini::setValue(*settings, QStringLiteral("StatusWindow/xpos"), x());
    Ini::setValue(*settings, QStringLiteral("StatusWindow/ypos"), y());
    Ini::sync(*settings);
}

void cStatusWindow::closeEvent(QCloseEvent *event)
{
    emit closed();
    event->accept();
}

void cStatusWindow::deviceListUpdated(QList<SIP_Device *> list)
{
    deviceList = list;
}

void cStatusWindow::statusUpdate(QString, QString, quint16, QString, QString)
{}
