// Every colour the program sets itself reads at 4.5:1 on a light and on a dark desktop: the read-only
// fields as they are drawn, the Device Overview's row states, the History's missed rings, the refused
// rows of the import preview and the digits of the tray badge.
#include "GuiTestSupport.h"

#include "admin/DeviceCsv.h"
#include "admin/cDeviceImportDialog.h"
#include "alerts/cDeviceOverviewModel.h"
#include "alerts/cTrayIcon.h"
#include "app/Doorlinx.h"
#include "events/cEventStream.h"
#include "history/cHistoryCallModel.h"
#include "history/cHistoryModel.h"
#include "history/cHistoryStore.h"
#include "history/cLocalHistorySource.h"
#include "protocol/FrameCodec.h"
#include "widgets/Accessibility.h"
#include "widgets/Contrast.h"

#include <QApplication>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

#include <memory>
#include <vector>

using TestSupport::WorkDir;

namespace {

// A dark desktop as Fusion's dark variants and the dark GTK themes give it: light text on dark grey.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor text(238, 238, 236);
    const QColor muted(127, 127, 127);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, muted);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

// The contrast of text as drawn: the commonest colour of the inside (the background) against the
// pixel that stands out from it most (the core of a glyph). A field whose text cannot be seen
// measures about 1.
double drawnContrast(const QImage &image, const QRect &inside)
{
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, Contrast::ratio(QColor(it.key()), QColor(background)));
    return best;
}

double drawnContrast(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    // The frame and its focus line are not text.
    return drawnContrast(image, image.rect().adjusted(3, 3, -3, -3));
}

// An item's text against its background, as a view paints it: the model's colours where it gives
// them, the palette's otherwise (plain and alternate rows alike).
void checkItem(const QModelIndex &index, const QString &what)
{
    const QPalette palette = QApplication::palette();
    const QVariant fg = index.data(Qt::ForegroundRole);
    const QVariant bg = index.data(Qt::BackgroundRole);
    const QColor text = fg.isValid() ? fg.value<QBrush>().color() : palette.color(QPalette::Text);
    QList<QColor> backgrounds;
    if (bg.isValid())
        backgrounds << bg.value<QBrush>().color();
    else
        backgrounds << palette.color(QPalette::Base) << palette.color(QPalette::AlternateBase);
    for (const QColor &background : std::as_const(backgrounds)) {
        const double ratio = Contrast::ratio(text, background);
        QVERIFY2(ratio >= Contrast::textMinimum, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                                .arg(what, text.name(), background.name())
                                                                .arg(ratio, 0, 'f', 2)));
    }
}

} // namespace

class tst_Contrast final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QPalette>("palette");
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QTest::addRow("light") << fusion->standardPalette();
        QTest::addRow("dark") << darkPalette();
    }

    void initTestCase()
    {
        QVERIFY(TestSupport::useDrawnFont());
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    void init()
    {
        QFETCH_GLOBAL(QPalette, palette);
        QApplication::setPalette(palette);
    }

    void cleanup() { QVERIFY(TestSupport::noModalLeft()); }

    // The measure itself: the palette's own text reads, text in the background colour does not.
    void measureSeesVanishedText()
    {
        QLineEdit plain(QStringLiteral("Connected"));
        plain.resize(150, 20);
        QVERIFY(drawnContrast(&plain) >= Contrast::textMinimum);
        QLineEdit vanished(QStringLiteral("Connected"));
        vanished.setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(241, 239, 226); color: rgb(242, "
                                              "240, 228) }"));
        vanished.resize(150, 20);
        QVERIFY(drawnContrast(&vanished) < 1.1);
    }

    // "Ringing", "Connected" and the call number on the read-only background, and greyed out while
    // the device is blocked.
    void readOnlyFields()
    {
        WorkDir dir;
        Doorlinx w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList fields{"le_ip",           "le_sw",         "le_hw",         "le_remoteConnection",
                                 "le_deviceStatus", "le_callNumber", "le_ioCallIndex"};
        auto *area = w.findChild<QFrame *>(QStringLiteral("fr_deviceStatus"));
        QVERIFY(area);
        for (const bool enabled : {true, false}) {
            area->setEnabled(enabled);
            for (const QString &name : fields) {
                auto *edit = w.findChild<QLineEdit *>(name);
                QVERIFY2(edit && edit->isReadOnly(), qPrintable(name));
                // Drawn at once: the display tick that rewrites the fields has no chance to run.
                edit->setText(QStringLiteral("Connected 0815"));
                const double ratio = drawnContrast(edit);
                QVERIFY2(ratio >= Contrast::textMinimum,
                         qPrintable(QStringLiteral("%1%2: %3:1")
                                        .arg(name, enabled ? QString() : QStringLiteral(" (disabled)"))
                                        .arg(ratio, 0, 'f', 2)));
            }
        }
    }

    // Ringing, missed, blocked and offline rows of the Device Overview, every column.
    void overviewStates()
    {
        WorkDir dir;
        std::vector<std::unique_ptr<SIP_Device>> owned;
        QList<SIP_Device *> devices;
        for (const char *name : {"Ringing", "Missed", "Blocked", "Offline", "Online"}) {
            owned.push_back(std::make_unique<SIP_Device>(QLatin1String(name),
                                                         QStringLiteral("10.0.0.%1").arg(owned.size() + 1), 5000,
                                                         QStringLiteral("1234"), QString(), QString(), QString()));
            connect(owned.back().get(), &SIP_Device::sendDatagram, this, [](QString, quint16, QString) {});
            devices << owned.back().get();
        }
        cEventStream stream;
        stream.setDevices(devices);
        cDeviceOverviewModel model;
        model.setDevices(devices);
        model.setLive(true);
        connect(&stream, &cEventStream::eventOccurred, &model, &cDeviceOverviewModel::eventOccurred);
        int seq = 1;
        const auto frame = [&seq](SIP_Device *d, const char *code, const QString &parameter = QString()) {
            d->getDatagram(d->ip(), 4321, statusFrame(quint8(seq++), QLatin1String(code), parameter));
        };
        for (SIP_Device *d : std::as_const(devices))
            frame(d, "0A");
        frame(devices.at(0), "01", QStringLiteral("0815"));
        model.setUnseenMissed(devices.at(1)->ip(), 2);
        devices.at(2)->setBlocked(true);
        model.setDevices(devices);
        QVERIFY(QMetaObject::invokeMethod(devices.at(3), "timedOut"));
        model.flush();
        QCOMPARE(model.rowCount(), 5);
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                const QModelIndex index = model.index(row, column);
                checkItem(index, QStringLiteral("overview row %1, column %2")
                                     .arg(model.index(row, cDeviceOverviewModel::Name).data().toString())
                                     .arg(column));
            }
        }
    }

    // The bold red rows of a missed ring, in both tables of the History.
    void historyMissedRings()
    {
        WorkDir dir;
        cHistoryStore store;
        QVERIFY(store.open());
        const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-60);
        store.append(
            cEvent{base, QStringLiteral("Gate"), QStringLiteral("10.0.0.1"), cEventKind::Ring, QStringLiteral("0815")});
        store.append(cEvent{base.addSecs(20), QStringLiteral("Gate"), QStringLiteral("10.0.0.1"), cEventKind::Missed,
                            QStringLiteral("0815")});
        QVERIFY(store.flush());
        cLocalHistorySource source(&store);
        cHistoryModel events(&source);
        events.setFilter({});
        cHistoryCallModel calls(&source);
        calls.setFilter({});
        QCOMPARE(events.rowCount(), 2);
        QCOMPARE(calls.rowCount(), 1);
        for (const QAbstractItemModel *model :
             {static_cast<QAbstractItemModel *>(&events), static_cast<QAbstractItemModel *>(&calls)}) {
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < model->columnCount(); ++column)
                    checkItem(model->index(row, column),
                              QStringLiteral("history row %1, column %2").arg(row).arg(column));
            }
        }
    }

    // Refused rows of the import preview carry their own colour.
    void importRefusedRows()
    {
        QString error;
        const QList<DeviceCsv::ImportRow> rows =
            DeviceCsv::check("Door,10.0.0.5,80,1\r\nGood,10.0.0.6,8111,1\r\n", {}, &error);
        QCOMPARE(rows.size(), 2);
        cDeviceImportDialog preview(rows);
        auto *table = preview.findChild<QTableView *>(QStringLiteral("tv_rows"));
        QVERIFY(table);
        const QAbstractItemModel *model = table->model();
        QCOMPARE(model->rowCount(), 2);
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column)
                checkItem(model->index(row, column), QStringLiteral("import row %1").arg(row));
        }
        QVERIFY(model->index(0, 0).data(Qt::ForegroundRole).isValid());
    }

    // The focus ring stands out from the border a control has without the focus, and from the
    // backgrounds around it.
    void focusRing()
    {
        const QPalette palette = QApplication::palette();
        const QColor ring = Accessibility::focusRingColour(palette);
        for (const QColor &against : {Accessibility::unfocusedBorder(palette), palette.color(QPalette::Window),
                                      palette.color(QPalette::Base)}) {
            const double ratio = Contrast::ratio(ring, against);
            QVERIFY2(
                ratio >= 3.0,
                qPrintable(QStringLiteral("%1 on %2: %3:1").arg(ring.name(), against.name()).arg(ratio, 0, 'f', 2)));
        }
    }

    // The count of unseen missed rings, on its amber badge.
    void trayBadgeDigits()
    {
        const QImage image = cTrayIcon::iconFor(cTrayState::Missed, 5).pixmap(64, 64).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        // The middle of the badge in the upper right corner, inside its white rim.
        const int badge = 64 * 11 / 20;
        const QRect circle(64 - badge - 1, 1, badge, badge);
        const double ratio = drawnContrast(image, circle.adjusted(badge / 4, badge / 4, -badge / 4, -badge / 4));
        QVERIFY2(ratio >= Contrast::textMinimum, qPrintable(QString::number(ratio)));
    }
};

QTEST_MAIN(tst_Contrast)
#include "tst_contrast.moc"
