#include "expert/cAdvancedControls.h"

#include "app/IniSettings.h"
#include "protocol/SIP_Device.h"

#include <QCloseEvent>
#include <QSettings>
#include <QShortcut>

cAdvancedControls::cAdvancedControls(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cAdvancedControls"));
    setWindowTitle(tr("Advanced Controls"));
    setFixedSize(301, 211);
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=true] { background-color: rgb(241, 239, 226) }"));

    settings = std::make_unique<QSettings>(QString::fromLatin1(Ini::fileName), QSettings::IniFormat);
    move(Ini::value(*settings, QStringLiteral("AdvancedControls/xpos"), 0).toInt(),
         Ini::value(*settings, QStringLiteral("AdvancedControls/ypos"), 0).toInt());

    shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
}

cAdvancedControls::~cAdvancedControls()
{
    Ini::setValue(*settings, QStringLiteral("AdvancedControls/xpos"), x());
    Ini::setValue(*settings, QStringLiteral("AdvancedControls/ypos"), y());
    Ini::sync(*settings);
}

void cAdvancedControls::closeEvent(QCloseEvent *event)
{
    emit closed();
    event->accept();
}

void cAdvancedControls::deviceListUpdated(QList<SIP_Device *> list)
{
    deviceList = list;
}

void cAdvancedControls::expertMode(bool)
{}

void cAdvancedControls::settingsChanged()
{}
