/*
 * Builds the main window's widgets at fixed pixel positions and gives them their texts. setupUi
 * creates everything through the small static helpers at the end, then pairs labels with fields,
 * sets the tab order and calls retranslateUi for the wording. The public pointers are how the
 * window's code reaches the widgets afterwards. No signal is connected and no widget is hidden
 * here, so behaviour is left to the user of the form.
 */
#pragma once

#include "widgets/Accessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QWidget>

#include <iterator>
#include <utility>

// The main window's form, written in code in the shape a designer file would generate.
class Ui_Doorlinx
{
public:
    // None of these pointers has a value until setupUi has run. The widgets belong to their Qt
    // parents, so they go with the window and must not be deleted through the form as well.
    QWidget *centralWidget;
    QGroupBox *gb_device;
    QLabel *lbl_device;
    QComboBox *cb_device;
    QCheckBox *check_blockRemote;
    QFrame *fr_deviceStatus;
    QLabel *lbl_ip;
    QLineEdit *le_ip;
    QLabel *lbl_sw;
    QLineEdit *le_sw;
    QLabel *lbl_hw;
    QLineEdit *le_hw;
    QGroupBox *gb_status;
    QLabel *lbl_remoteConnection;
    QLineEdit *le_remoteConnection;
    QLabel *lbl_deviceStatus;
    QLineEdit *le_deviceStatus;
    QLabel *lbl_callNumber;
    QLineEdit *le_callNumber;
    QLabel *lbl_callIndex;
    // Read-only display in the status box; le_callIndex below is the field the operator types
    // into.
    QLineEdit *le_ioCallIndex;
    QGroupBox *gb_relays;
    QPushButton *pb_relay1;
    QLabel *lbl_relay1;
    QPushButton *pb_relay2;
    QLabel *lbl_relay2;
    QFrame *fr_phoneBook;
    QLabel *lbl_phoneBook;
    QComboBox *cb_phoneBook;
    QLineEdit *le_callIndex;
    QPushButton *pb_call;
    QPushButton *pb_hangUp;
    QPushButton *pb_accept;
    QPushButton *pb_openDoor;
    QPushButton *pb_refuse;
    QPushButton *pb_hangUp2;
    QFrame *line;
    QMenuBar *menuBar;
    QStatusBar *statusBar;

    // Call it once per window, before any member is used. Parents are created before their
    // children, and every position is relative to the parent: le_ip at y 10 lies in a frame at 40
    // inside a box at 10, so it appears at y 60 of the central widget.
    void setupUi(QMainWindow *window)
    {
        // A name the caller has already given the window is kept.
        if (window->objectName().isEmpty())
            window->setObjectName(QStringLiteral("Doorlinx"));
        window->resize(301, 570);
        // Equal minimum and maximum sizes make the window unresizable. There is no layout to move
        // the widgets, so a new size means new coordinates below.
        window->setMinimumSize(301, 570);
        window->setMaximumSize(301, 570);

        centralWidget = new QWidget(window);
        centralWidget->setObjectName(QStringLiteral("centralWidget"));

        gb_device = new QGroupBox(centralWidget);
        gb_device->setObjectName(QStringLiteral("gb_device"));
        gb_device->setGeometry(10, 10, 281, 391);
        lbl_device = label(gb_device, "lbl_device", 10, 20, 50, 20);
        cb_device = new QComboBox(gb_device);
        cb_device->setObjectName(QStringLiteral("cb_device"));
        cb_device->setGeometry(70, 20, 200, 20);
        check_blockRemote = new QCheckBox(gb_device);
        check_blockRemote->setObjectName(QStringLiteral("check_blockRemote"));
        // The frame below covers y 40 to 361 of this box, so the check box at 362 sits just under
        // it. A taller frame would need this moved too.
        check_blockRemote->setGeometry(70, 362, 150, 20);

        fr_deviceStatus = frame(gb_device, "fr_deviceStatus", 0, 40, 281, 321);
        lbl_ip = label(fr_deviceStatus, "lbl_ip", 10, 10, 50, 20);
        le_ip = addressField(fr_deviceStatus, "le_ip", 10);
        lbl_sw = label(fr_deviceStatus, "lbl_sw", 10, 40, 50, 20);
        le_sw = addressField(fr_deviceStatus, "le_sw", 40);
        lbl_hw = label(fr_deviceStatus, "lbl_hw", 10, 70, 50, 20);
        le_hw = addressField(fr_deviceStatus, "le_hw", 70);

        gb_status = new QGroupBox(fr_deviceStatus);
        gb_status->setObjectName(QStringLiteral("gb_status"));
        // This box ends at 110 + 141 = 251 and the relay box starts at 260, which leaves a gap of
        // 9 pixels; moving one means checking the other.
        gb_status->setGeometry(10, 110, 261, 141);
        lbl_remoteConnection = label(gb_status, "lbl_remoteConnection", 20, 20, 100, 20);
        le_remoteConnection = statusField(gb_status, "le_remoteConnection", 20);
        lbl_deviceStatus = label(gb_status, "lbl_deviceStatus", 20, 50, 100, 20);
        le_deviceStatus = statusField(gb_status, "le_deviceStatus", 50);
        lbl_callNumber = label(gb_status, "lbl_callNumber", 20, 80, 100, 20);
        le_callNumber = statusField(gb_status, "le_callNumber", 80);
        lbl_callIndex = label(gb_status, "lbl_callIndex", 20, 110, 100, 20);
        le_ioCallIndex = statusField(gb_status, "le_ioCallIndex", 110);

        gb_relays = new QGroupBox(fr_deviceStatus);
        gb_relays->setObjectName(QStringLiteral("gb_relays"));
        gb_relays->setGeometry(10, 260, 261, 51);
        pb_relay1 = led(gb_relays, "pb_relay1", 32);
        lbl_relay1 = label(gb_relays, "lbl_relay1", 62, 20, 50, 20);
        pb_relay2 = led(gb_relays, "pb_relay2", 162);
        lbl_relay2 = label(gb_relays, "lbl_relay2", 192, 20, 50, 20);

        fr_phoneBook = frame(centralWidget, "fr_phoneBook", 10, 410, 281, 41);
        lbl_phoneBook = label(fr_phoneBook, "lbl_phoneBook", 10, 10, 60, 20);
        cb_phoneBook = new QComboBox(fr_phoneBook);
        cb_phoneBook->setObjectName(QStringLiteral("cb_phoneBook"));
        cb_phoneBook->setGeometry(80, 10, 130, 20);
        // A longer list scrolls after 17 entries.
        cb_phoneBook->setMaxVisibleItems(17);
        le_callIndex = new QLineEdit(fr_phoneBook);
        le_callIndex->setObjectName(QStringLiteral("le_callIndex"));
        le_callIndex->setGeometry(220, 10, 50, 20);
        // Limits only the length to three characters; whether they form a valid index is not
        // checked here.
        le_callIndex->setMaxLength(3);
        le_callIndex->setFrame(true);
        le_callIndex->setAlignment(Qt::AlignCenter);

        // Six buttons share one row in overlapping places. Call and the first Hang Up fill the
        // same rectangle, 14 to 284; Accept and Open Door share the left half, 14 to 144; Refuse
        // and the second Hang Up share the right half, 154 to 284. The caller has to show only
        // those that fit the current state, or they cover one another.
        pb_call = button(centralWidget, "pb_call", 14, 270);
        pb_hangUp = button(centralWidget, "pb_hangUp", 14, 270);
        pb_accept = button(centralWidget, "pb_accept", 14, 130);
        pb_openDoor = button(centralWidget, "pb_openDoor", 14, 130);
        pb_refuse = button(centralWidget, "pb_refuse", 154, 130);
        pb_hangUp2 = button(centralWidget, "pb_hangUp2", 154, 130);

        line = new QFrame(centralWidget);
        line->setObjectName(QStringLiteral("line"));
        line->setGeometry(0, 530, 301, 3);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);

        // The main window takes ownership of the central widget, the menu bar and the status bar,
        // and places them itself.
        window->setCentralWidget(centralWidget);
        menuBar = new QMenuBar(window);
        menuBar->setObjectName(QStringLiteral("menuBar"));
        menuBar->setGeometry(0, 0, 301, 20);
        window->setMenuBar(menuBar);
        statusBar = new QStatusBar(window);
        statusBar->setObjectName(QStringLiteral("statusBar"));
        window->setStatusBar(statusBar);

        // A screen reader names each field after the label beside it.
        const std::pair<QLabel *, QWidget *> labelled[] = {
            {lbl_device, cb_device},
            {lbl_ip, le_ip},
            {lbl_sw, le_sw},
            {lbl_hw, le_hw},
            {lbl_remoteConnection, le_remoteConnection},
            {lbl_deviceStatus, le_deviceStatus},
            {lbl_callNumber, le_callNumber},
            {lbl_callIndex, le_ioCallIndex},
            {lbl_phoneBook, cb_phoneBook},
        };
        // le_callIndex has no label of its own and is missing from the table; retranslateUi gives
        // it a spoken name instead.
        for (const auto &[label, control] : labelled)
            Accessibility::label(label, control);

        // Top to bottom as the form shows them; the read-only fields take the focus only by a click.
        QWidget *const chain[] = {cb_device,           le_ip,           le_sw,         le_hw,
                                  le_remoteConnection, le_deviceStatus, le_callNumber, le_ioCallIndex,
                                  check_blockRemote,   cb_phoneBook,    le_callIndex,  pb_call,
                                  pb_hangUp,           pb_accept,       pb_refuse,     pb_openDoor,
                                  pb_hangUp2};
        // Links each widget to the one before it, so 17 entries make 16 calls. The links have to
        // be set in this order, as each builds on the last; a new focusable widget needs its place
        // in the chain.
        for (std::size_t i = 1; i < std::size(chain); ++i)
            QWidget::setTabOrder(chain[i - 1], chain[i]);

        // Comes last because it writes to widgets created all through this method.
        retranslateUi(window);
    }

    // Sets texts only and creates nothing, so it can run again after a language change. The
    // context "Doorlinx" is part of the lookup key: a different spelling here would leave the text
    // untranslated.
    void retranslateUi(QMainWindow *window)
    {
        window->setWindowTitle(QCoreApplication::translate("Doorlinx", "Doorlinx"));
        // The device box stays untitled, as its first row already carries the Device label.
        gb_device->setTitle(QString());
        lbl_device->setText(QCoreApplication::translate("Doorlinx", "Device:"));
        check_blockRemote->setText(QCoreApplication::translate("Doorlinx", "Disable Remote Connection"));
        lbl_ip->setText(QCoreApplication::translate("Doorlinx", "IP:"));
        lbl_sw->setText(QCoreApplication::translate("Doorlinx", "Software:"));
        lbl_hw->setText(QCoreApplication::translate("Doorlinx", "Hardware:"));
        gb_status->setTitle(QCoreApplication::translate("Doorlinx", "Status"));
        lbl_remoteConnection->setText(QCoreApplication::translate("Doorlinx", "Connection:"));
        lbl_deviceStatus->setText(QCoreApplication::translate("Doorlinx", "Device Status:"));
        lbl_callNumber->setText(QCoreApplication::translate("Doorlinx", "Call Number:"));
        lbl_callIndex->setText(QCoreApplication::translate("Doorlinx", "I/O Call Index:"));
        gb_relays->setTitle(QCoreApplication::translate("Doorlinx", "Relays"));
        lbl_relay1->setText(QCoreApplication::translate("Doorlinx", "Relay 1"));
        lbl_relay2->setText(QCoreApplication::translate("Doorlinx", "Relay 2"));
        lbl_phoneBook->setText(QCoreApplication::translate("Doorlinx", "Phone Book:"));
        Accessibility::name(le_callIndex, QCoreApplication::translate("Doorlinx", "Call index"));
        pb_call->setText(QCoreApplication::translate("Doorlinx", "Call"));
        pb_hangUp->setText(QCoreApplication::translate("Doorlinx", "Hang Up"));
        pb_accept->setText(QCoreApplication::translate("Doorlinx", "Accept"));
        pb_openDoor->setText(QCoreApplication::translate("Doorlinx", "Open Door"));
        pb_refuse->setText(QCoreApplication::translate("Doorlinx", "Refuse"));
        // Same source text and context as pb_hangUp, so both buttons share one translation.
        pb_hangUp2->setText(QCoreApplication::translate("Doorlinx", "Hang Up"));
    }

private:
    // The helpers take the object name as plain Latin-1 characters and return a widget owned by
    // parent. Callers pass the member's own name, so findChild and style sheets can use it.
    static QLabel *label(QWidget *parent, const char *name, int x, int y, int w, int h)
    {
        auto *l = new QLabel(parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, w, h);
        return l;
    }

    // Draws no border: it only groups its children, so they can be moved, hidden or disabled
    // together.
    static QFrame *frame(QWidget *parent, const char *name, int x, int y, int w, int h)
    {
        auto *f = new QFrame(parent);
        f->setObjectName(QLatin1String(name));
        f->setGeometry(x, y, w, h);
        f->setFrameShape(QFrame::NoFrame);
        f->setFrameShadow(QFrame::Plain);
        return f;
    }

    // Shared base of addressField and statusField. The field is read-only rather than disabled, so
    // its text can still be selected and copied.
    static QLineEdit *readOnlyField(QWidget *parent, const char *name, QRect geometry, Qt::Alignment alignment)
    {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(geometry);
        e->setReadOnly(true);
        // Keeps the field out of Tab navigation even though it stands in the tab chain.
        e->setFocusPolicy(Qt::ClickFocus);
        e->setFrame(true);
        e->setAlignment(alignment);
        return e;
    }

    // Spans x 70 to 270, the same column as the device list, so only the row varies.
    static QLineEdit *addressField(QWidget *parent, const char *name, int y)
    {
        QLineEdit *e = readOnlyField(parent, name, QRect(70, y, 200, 20), Qt::AlignLeft | Qt::AlignVCenter);
        e->setFixedSize(200, 20);
        return e;
    }

    // Spans x 100 to 250 inside the 261 pixel wide status box, with its text centred.
    static QLineEdit *statusField(QWidget *parent, const char *name, int y)
    {
        return readOnlyField(parent, name, QRect(100, y, 150, 20), Qt::AlignCenter);
    }

    // A small square push button used as an indicator. The row is fixed at y 22, which centres its
    // 16 pixels on the 20 pixel label at y 20.
    static QPushButton *led(QWidget *parent, const char *name, int x)
    {
        auto *b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 22, 16, 16);
        // Keeps the keyboard focus away; a mouse click is not blocked by this.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFlat(false);
        return b;
    }

    // All call buttons share y 470 and height 40, so they end at 510, above the separator line at
    // 530.
    static QPushButton *button(QWidget *parent, const char *name, int x, int w)
    {
        auto *b = new QPushButton(parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 470, w, 40);
        return b;
    }
};

namespace Ui {
// Adds nothing to its base; the namespace keeps this name apart from the window class Doorlinx.
class Doorlinx : public Ui_Doorlinx
{
};
} // namespace Ui
