/*
 * Checks a status message table of five columns with the newest message on row 0, both on its own
 * and through a proxy that narrows it to one exact address. Each test builds its own models, so
 * nothing carries over from one to the next. Where rows change under observation, a
 * QAbstractItemModelTester is attached before the first message arrives and QSignalSpy objects
 * count what is announced. Whole tables are compared as lists of joined strings. The closing test
 * applies the same random steps to the model and to a plain list and expects both to agree.
 */
#include "monitor/cDeviceFilterProxy.h"
#include "monitor/cStatusMessageModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {

// An invalid variant converts to an empty string, so a missing cell and an empty one look the same
// here. Tests that must tell them apart call isValid() on the variant instead.
QString cell(const QAbstractItemModel &model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// "name|ip|seq|status|param" of every row, for comparing whole tables.
QStringList rows(const QAbstractItemModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < 5; ++column)
            fields << cell(model, row, column);
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test:
// it runs before its namesake and supplies the rows that QFETCH reads.
class tst_StatusModel : public QObject
{
    Q_OBJECT

private slots:
    void emptyModel();
    void newestFirst();
    void sequenceNumbers_data();
    void sequenceNumbers();
    void toolTipEqualsDisplay();
    void alignment_data();
    void alignment();
    void removal();
    void perDeviceQueries();
    void proxyFiltersExactAddress();
    void replaceOldestShiftsRows();
    void queuedMessagesArriveAsOneInsertion_data();
    void queuedMessagesArriveAsOneInsertion();
    void matchesPlainListUnderChurn();
};

// An empty table still has its five columns and their headers, and it answers questions about
// cells it does not have with invalid variants.
void tst_StatusModel::emptyModel()
{
    cStatusMessageModel model;
    // The tester checks the model at once and again on the signals the model sends. In QtTest mode
    // a broken rule is reported as a failure of the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 5);
    // Holds only while the class declares no Q_OBJECT of its own. Adding the macro, for a signal
    // or a slot, gives the model its own meta-object and fails this line.
    QCOMPARE(model.metaObject(), &QAbstractTableModel::staticMetaObject);
    const QStringList headers{QStringLiteral("Name"), QStringLiteral("IP"), QStringLiteral("Seq#"),
                              QStringLiteral("Status Message"), QStringLiteral("Parameter")};
    for (int section = 0; section < 5; ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), headers.at(section));
    // Past the last section, for vertical headers and for a role other than display there is no
    // header: an invalid variant, not an empty string.
    QVERIFY(!model.headerData(5, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::TextAlignmentRole).isValid());
    // With no rows, index(0, 0) is itself an invalid index, so this covers flags() for invalid
    // indexes.
    QCOMPARE(model.flags(model.index(0, 0)), Qt::NoItemFlags);
}

// Three additions must give three separate insertions, each of exactly row 0, leaving the messages
// in reverse order of arrival.
void tst_StatusModel::newestFirst()
{
    cStatusMessageModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int n = 1; n <= 3; ++n)
        QVERIFY(model.addMessage(QStringLiteral("Door%1").arg(n), QStringLiteral("10.0.0.%1").arg(n), quint16(n),
                                 QStringLiteral("Status %1").arg(n), QStringLiteral("P%1").arg(n)));
    QCOMPARE(inserted.count(), 3);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Both are 0 each time,
    // because a message goes on top and pushes the older ones down.
    for (const QList<QVariant> &args : std::as_const(inserted)) {
        QCOMPARE(args.at(1).toInt(), 0);
        QCOMPARE(args.at(2).toInt(), 0);
    }
    QCOMPARE(rows(model), (QStringList{QStringLiteral("Door3|10.0.0.3|3|Status 3|P3"),
                                       QStringLiteral("Door2|10.0.0.2|2|Status 2|P2"),
                                       QStringLiteral("Door1|10.0.0.1|1|Status 1|P1")}));
    const Qt::ItemFlags flags = model.flags(model.index(0, 0));
    // Rows can be selected but not edited; the table is a log that changes only through the
    // model's own methods.
    QVERIFY(flags.testFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    QVERIFY(!flags.testFlag(Qt::ItemIsEditable));
}

// 0 and 65535 are the two ends of quint16. The column is an int because the model hands the number
// out as one.
void tst_StatusModel::sequenceNumbers_data()
{
    QTest::addColumn<int>("seqNr");
    QTest::addColumn<QString>("shown");
    QTest::addRow("zero") << 0 << QStringLiteral("0");
    QTest::addRow("seven") << 7 << QStringLiteral("7");
    QTest::addRow("largest") << 65535 << QStringLiteral("65535");
}

void tst_StatusModel::sequenceNumbers()
{
    QFETCH(int, seqNr);
    QFETCH(QString, shown);
    cStatusMessageModel model;
    model.addMessage(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), quint16(seqNr), QStringLiteral("Idle"),
                     QString());
    const QVariant value = model.data(model.index(0, 2));
    // The type is checked besides the value: a quint16 put straight into a variant would be a
    // UShort and still pass the two conversions below.
    QCOMPARE(value.typeId(), QMetaType::Int);
    QCOMPARE(value.toInt(), seqNr);
    QCOMPARE(value.toString(), shown);
}

// Fills two rows so that the tool tip can be compared with the display text cell by cell,
// including an empty parameter and both extremes of the sequence number.
void tst_StatusModel::toolTipEqualsDisplay()
{
    cStatusMessageModel model;
    model.addMessage(QStringLiteral("Entrance"), QStringLiteral("192.168.0.20"), 65535, QStringLiteral("Ringing"),
                     QStringLiteral("12345"));
    model.addMessage(QStringLiteral("Back"), QStringLiteral("192.168.0.21"), 0, QStringLiteral("Call ended"),
                     QString());
    for (int row = 0; row < 2; ++row) {
        // Runs one column past the end on purpose. index(row, 5) is invalid, so both roles must
        // return an invalid variant there, and those compare equal.
        for (int column = 0; column < 6; ++column) {
            const QModelIndex index = model.index(row, column);
            QCOMPARE(model.data(index, Qt::ToolTipRole), model.data(index, Qt::DisplayRole));
        }
    }
    // The loop above would also pass if both roles returned nothing, so one real text is checked.
    // "Ringing" was added first and therefore sits on row 1.
    QCOMPARE(cell(model, 1, 3, Qt::ToolTipRole), QStringLiteral("Ringing"));
    QVERIFY(!model.data(model.index(0, 0), Qt::EditRole).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
}

// The numbers are Qt alignment flags added up: 129 is AlignLeft (1) plus AlignVCenter (128), and
// 132 is AlignHCenter (4) plus AlignVCenter (128). Address and sequence number are centred, the
// rest is left-aligned, and so is a column past the end.
void tst_StatusModel::alignment_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("alignment");
    QTest::addRow("name") << 0 << 129;
    QTest::addRow("ip") << 1 << 132;
    QTest::addRow("seq") << 2 << 132;
    QTest::addRow("status") << 3 << 129;
    QTest::addRow("param") << 4 << 129;
    QTest::addRow("beyond") << 5 << 129;
}

// Column 5 does not exist in the model, so the index is built by hand, as a delegate of a wider view would.
class WideIndex : public cStatusMessageModel
{
public:
    // createIndex() is protected, which is why a subclass is needed, and it does no range check.
    // The public index() would return an invalid index for column 5, and data() would then never
    // get to see that column.
    QModelIndex at(int row, int column) const { return createIndex(row, column); }
};

void tst_StatusModel::alignment()
{
    QFETCH(int, column);
    QFETCH(int, alignment);
    WideIndex model;
    model.addMessage(QStringLiteral("Door"), QStringLiteral("10.0.0.1"), 1, QStringLiteral("Idle"), QString());
    const QVariant value = model.data(model.at(0, column), Qt::TextAlignmentRole);
    // The flags must come as a plain int, not as a variant holding Qt::Alignment.
    QCOMPARE(value.typeId(), QMetaType::Int);
    QCOMPARE(value.toInt(), alignment);
    // For the column that does not exist, data() gives an alignment but no text, so only the
    // display role is invalid.
    if (column == 5)
        QVERIFY(!model.data(model.at(0, column)).isValid());
}

// Covers removing the only row, refusing rows that do not exist, and removing one from the middle.
// removeMessage() reports by its return value whether a row went.
void tst_StatusModel::removal()
{
    cStatusMessageModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.addMessage(QStringLiteral("A"), QStringLiteral("10.0.0.1"), 1, QStringLiteral("s"), QString());
    QVERIFY(model.removeMessage(0));
    QCOMPARE(model.rowCount(), 0);
    // The count kept for an address must fall together with the rows; here both reach zero.
    QCOMPARE(model.messageCount(QStringLiteral("10.0.0.1")), 0);

    for (int n = 1; n <= 3; ++n)
        model.addMessage(QStringLiteral("D%1").arg(n), QStringLiteral("10.0.0.1"), quint16(n), QStringLiteral("s"),
                         QString());
    // Created after the first removal and the new additions, so its count starts at zero for the
    // refused calls.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    const QStringList before = rows(model);
    QVERIFY(!model.removeMessage(5));
    // With three rows the last one is 2, so 3 is the first row out of range. A refused call
    // returns false, changes nothing and sends no signal.
    QVERIFY(!model.removeMessage(3));
    QVERIFY(!model.removeMessage(-1));
    QCOMPARE(rows(model), before);
    QCOMPARE(removed.count(), 0);

    QVERIFY(model.removeMessage(1));
    QCOMPARE(removed.count(), 1);
    // Arguments 1 and 2 of rowsRemoved are the first and last row. Row 1 is D2, so D3 and D1 stay,
    // in that order.
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(removed.at(0).at(2).toInt(), 1);
    QCOMPARE(rows(model), (QStringList{before.at(0), before.at(2)}));
}

// Checks the two mappings between a table row and a message's place among those of its own
// address; both count from the newest, starting at 0.
void tst_StatusModel::perDeviceQueries()
{
    cStatusMessageModel model;
    const QString a = QStringLiteral("10.0.0.1");
    // This address begins with the whole of the other one, so a lookup by prefix or substring
    // would mix the two devices and fail the counts.
    const QString b = QStringLiteral("10.0.0.12");
    // Table top to bottom: b3 a2 b1 a0
    model.addMessage(QStringLiteral("A"), a, 0, QStringLiteral("s"), QString());
    model.addMessage(QStringLiteral("B"), b, 1, QStringLiteral("s"), QString());
    model.addMessage(QStringLiteral("A"), a, 2, QStringLiteral("s"), QString());
    model.addMessage(QStringLiteral("B"), b, 3, QStringLiteral("s"), QString());
    QCOMPARE(model.messageCount(a), 2);
    QCOMPARE(model.messageCount(b), 2);
    // A common beginning of both addresses is not an address of any message, so it counts none.
    QCOMPARE(model.messageCount(QStringLiteral("10.0.0")), 0);
    // The messages of a lie on rows 1 and 3: number 0, the newest, gives row 1 and number 1 gives
    // row 3. There is no number 2, hence -1.
    QCOMPARE(model.rowOfMessage(a, 0), 1);
    QCOMPARE(model.rowOfMessage(a, 1), 3);
    QCOMPARE(model.rowOfMessage(a, 2), -1);
    QCOMPARE(model.rowOfMessage(QStringLiteral("10.0.0.2"), 0), -1);
    // The reverse direction: row 3 holds the second message of a, position 1. Row 0 belongs to b
    // and gives -1 for a, and row 4 is past the end of the table and gives -1 too.
    QCOMPARE(model.positionAmong(a, 3), 1);
    QCOMPARE(model.positionAmong(a, 0), -1);
    QCOMPARE(model.positionAmong(b, 0), 0);
    QCOMPARE(model.positionAmong(b, 4), -1);
}

// The proxy must match an address as a whole, keep the order of the source, and stay silent about
// rows it does not show.
void tst_StatusModel::proxyFiltersExactAddress()
{
    cStatusMessageModel model;
    cDeviceFilterProxy proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString a = QStringLiteral("10.0.0.1");
    const QString b = QStringLiteral("10.0.0.12");
    model.addMessage(QStringLiteral("A"), a, 0, QStringLiteral("s"), QString());
    model.addMessage(QStringLiteral("B"), b, 1, QStringLiteral("s"), QString());
    QCOMPARE(proxy.rowCount(), 2);

    // Without a filter both rows show. This address is also the beginning of the other one, so a
    // count of 1 proves that the whole text is compared.
    proxy.setFilterFixedString(a);
    QCOMPARE(proxy.filterFixedString(), a);
    QCOMPARE(proxy.rowCount(), 1);
    // The spy starts after the filter is set, so it counts only what the next two messages cause:
    // nothing for b, one insertion for a.
    QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsInserted);
    model.addMessage(QStringLiteral("B"), b, 2, QStringLiteral("s"), QString());
    QCOMPARE(inserted.count(), 0);
    model.addMessage(QStringLiteral("A"), a, 3, QStringLiteral("s"), QString());
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(rows(proxy), (QStringList{QStringLiteral("A|10.0.0.1|3|s|"), QStringLiteral("A|10.0.0.1|0|s|")}));
    // The source now reads a3 b2 b1 a0 from the top, and the proxy a3 a0. So a0 is row 3 there and
    // row 1 here, while the column stays as it is.
    QCOMPARE(proxy.mapToSource(proxy.index(1, 2)), model.index(3, 2));
    QCOMPARE(proxy.mapFromSource(model.index(3, 4)), proxy.index(1, 4));
    // Source row 1 is b2, which the filter hides, so it has no counterpart in the proxy.
    QVERIFY(!proxy.mapFromSource(model.index(1, 0)).isValid());

    proxy.setFilterFixedString(QStringLiteral("10.0.0"));
    QCOMPARE(proxy.rowCount(), 0);
    QVERIFY(!proxy.hasChildren());
    // A null filter string means no filter: the proxy shows the whole table again.
    proxy.setFilterFixedString(QString());
    QCOMPARE(rows(proxy), rows(model));
}

void tst_StatusModel::queuedMessagesArriveAsOneInsertion_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("shownInserted");
    QTest::addRow("no filter") << QString() << 4;
    QTest::addRow("device with two queued") << QStringLiteral("10.0.0.1") << 2;
    QTest::addRow("device with none queued") << QStringLiteral("10.0.0.2") << 0;
}

// Messages kept aside are no rows until inserted, then one insertion on top, the last queued newest;
// under a filter the device's own among them arrive as one insertion as well.
void tst_StatusModel::queuedMessagesArriveAsOneInsertion()
{
    QFETCH(QString, filter);
    QFETCH(int, shownInserted);
    cStatusMessageModel model;
    cDeviceFilterProxy proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterFixedString(filter);
    QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString a = QStringLiteral("10.0.0.1");
    const QString b = QStringLiteral("10.0.0.12");
    const QString c = QStringLiteral("10.0.0.2");
    model.addMessage(QStringLiteral("A"), a, 0, QStringLiteral("s"), QString());
    model.addMessage(QStringLiteral("C"), c, 1, QStringLiteral("s"), QString());
    const QStringList shownBefore = rows(proxy);
    // Points at the bottom row the proxy shows. Insertions on top must move it down with its
    // message, which is checked after the queue has been inserted.
    QPersistentModelIndex oldest(proxy.index(proxy.rowCount() - 1, 2));

    QSignalSpy modelInserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy shownInsertions(&proxy, &QAbstractItemModel::rowsInserted);
    model.queueMessage(QStringLiteral("A"), a, 2, QStringLiteral("s"), QString());
    model.queueMessage(QStringLiteral("B"), b, 3, QStringLiteral("s"), QString());
    model.queueMessage(QStringLiteral("A"), a, 4, QStringLiteral("s"), QStringLiteral("p"));
    model.queueMessage(QStringLiteral("B"), b, 5, QStringLiteral("s"), QString());
    // While they wait, only hasQueued() and queuedCount() know of the messages. Row count,
    // per-address count, the proxy's rows and the insertion signal must all be untouched.
    QVERIFY(model.hasQueued());
    QCOMPARE(model.queuedCount(a), 2);
    QCOMPARE(model.queuedCount(c), 0);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.messageCount(a), 1);
    QCOMPARE(rows(proxy), shownBefore);
    QCOMPARE(modelInserted.count(), 0);

    model.insertQueued();
    QVERIFY(!model.hasQueued());
    QCOMPARE(model.queuedCount(a), 0);
    QCOMPARE(modelInserted.count(), 1);
    // One signal for rows 0 to 3 covers all four messages, instead of four signals for row 0.
    QCOMPARE(modelInserted.at(0).at(1).toInt(), 0);
    QCOMPARE(modelInserted.at(0).at(2).toInt(), 3);
    QCOMPARE(rows(model), (QStringList{QStringLiteral("B|10.0.0.12|5|s|"), QStringLiteral("A|10.0.0.1|4|s|p"),
                                       QStringLiteral("B|10.0.0.12|3|s|"), QStringLiteral("A|10.0.0.1|2|s|"),
                                       QStringLiteral("C|10.0.0.2|1|s|"), QStringLiteral("A|10.0.0.1|0|s|")}));
    QCOMPARE(model.messageCount(a), 3);
    // The newest message of a is seq 4; b's seq 5 lies above it, so it is found on row 1.
    QCOMPARE(model.rowOfMessage(a, 0), 1);
    // Serial numbers in arrival order, so the row colours alternate through the new rows too.
    for (int row = 0; row + 1 < model.rowCount(); ++row)
        QCOMPARE(model.serialOfRow(row), model.serialOfRow(row + 1) + 1);

    // The proxy sends one insertion when it shows some of the new rows and none at all otherwise;
    // an insertion of zero rows would be wrong.
    QCOMPARE(shownInsertions.count(), shownInserted > 0 ? 1 : 0);
    if (shownInserted > 0) {
        QCOMPARE(shownInsertions.at(0).at(1).toInt(), 0);
        QCOMPARE(shownInsertions.at(0).at(2).toInt(), shownInserted - 1);
    }
    QCOMPARE(proxy.rowCount(), shownBefore.size() + shownInserted);
    QCOMPARE(rows(proxy).mid(shownInserted), shownBefore);
    QCOMPARE(oldest.row(), proxy.rowCount() - 1);
    // The bottom row is seq 0 of a without a filter or with a's own, and seq 1 when only c shows.
    QCOMPARE(oldest.data().toInt(), filter == c ? 1 : 0);

    // Nothing queued: nothing announced.
    model.insertQueued();
    QCOMPARE(modelInserted.count(), 1);

    // Any other change of the rows inserts the queued ones first: the table stays in arrival order.
    model.queueMessage(QStringLiteral("C"), c, 6, QStringLiteral("s"), QString());
    model.addMessage(QStringLiteral("A"), a, 7, QStringLiteral("s"), QString());
    // The second signal is the queued seq 6, the third the added seq 7. Had the queue been left
    // waiting, there would be only two.
    QCOMPARE(modelInserted.count(), 3);
    model.queueMessage(QStringLiteral("B"), b, 8, QStringLiteral("s"), QString());
    // Seq 8 is inserted first, then a's oldest message, seq 0, makes room for seq 9 on top. That
    // leaves seq 1 at the bottom.
    QVERIFY(model.replaceOldest(QStringLiteral("A"), a, 9, QStringLiteral("s"), QString()));
    model.queueMessage(QStringLiteral("C"), c, 10, QStringLiteral("s"), QString());
    // The row to remove is counted in the table as it stands: the oldest message, seq 1.
    QCOMPARE(cell(model, model.rowCount() - 1, 2), QStringLiteral("1"));
    // Seq 10 is still waiting when the row is counted, so the argument is 8. Inserting it moves
    // seq 1 to row 9, and the model must still remove that message, not the one that slid to row
    // 8.
    QVERIFY(model.removeMessage(model.rowCount() - 1));
    QVERIFY(!model.hasQueued());
    QStringList seqs;
    for (int row = 0; row < model.rowCount(); ++row)
        seqs << cell(model, row, 2);
    QCOMPARE(seqs, (QStringList{"10", "9", "8", "7", "6", "5", "4", "3", "2"}));
}

// The window's steady state: one device's oldest row out, a new row on top, announced as a data
// change of the rows in between, with persistent indexes following their messages.
void tst_StatusModel::replaceOldestShiftsRows()
{
    cStatusMessageModel model;
    cDeviceFilterProxy all;
    cDeviceFilterProxy one;
    cDeviceFilterProxy other;
    // Three views of one model: the whole table, the device whose row is replaced, and a device
    // that is not concerned.
    all.setSourceModel(&model);
    one.setSourceModel(&model);
    other.setSourceModel(&model);
    const QString a = QStringLiteral("10.0.0.1");
    const QString b = QStringLiteral("10.0.0.12");
    one.setFilterFixedString(a);
    other.setFilterFixedString(b);
    QAbstractItemModelTester testModel(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester testAll(&all, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester testOne(&one, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester testOther(&other, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Top to bottom: a4 b3 a2 b1 a0
    for (int n = 0; n < 5; ++n)
        model.addMessage(QStringLiteral("N"), n % 2 ? b : a, quint16(n), QStringLiteral("s"), QString());
    // Each persistent index is tied to a message, named on the right. After the replacement it
    // must give that message's new row, or be invalid if the message has gone.
    const QPersistentModelIndex aboveInModel = model.index(1, 2); // b3
    const QPersistentModelIndex gone = model.index(4, 2);         // a0
    const QPersistentModelIndex aboveInAll = all.index(3, 2);     // b1
    const QPersistentModelIndex newestOfA = one.index(0, 2);      // a4
    const QPersistentModelIndex oldestOfA = one.index(2, 2);      // a0
    const QPersistentModelIndex ofB = other.index(1, 2);          // b1

    QSignalSpy removed(&all, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&all, &QAbstractItemModel::rowsInserted);
    QSignalSpy changedAll(&all, &QAbstractItemModel::dataChanged);
    QSignalSpy changedOne(&one, &QAbstractItemModel::dataChanged);
    QSignalSpy changedOther(&other, &QAbstractItemModel::dataChanged);
    // Drops a0, the oldest message of a, and puts a5 on top. The row count stays at five.
    QVERIFY(model.replaceOldest(QStringLiteral("N"), a, 5, QStringLiteral("s"), QString()));

    QCOMPARE(rows(model), (QStringList{QStringLiteral("N|10.0.0.1|5|s|"), QStringLiteral("N|10.0.0.1|4|s|"),
                                       QStringLiteral("N|10.0.0.12|3|s|"), QStringLiteral("N|10.0.0.1|2|s|"),
                                       QStringLiteral("N|10.0.0.12|1|s|")}));
    QCOMPARE(rows(all), rows(model));
    QCOMPARE(rows(one), (QStringList{QStringLiteral("N|10.0.0.1|5|s|"), QStringLiteral("N|10.0.0.1|4|s|"),
                                     QStringLiteral("N|10.0.0.1|2|s|")}));
    QCOMPARE(model.messageCount(a), 3);
    // No removal and no insertion may be announced, since the number of rows is the same before
    // and after.
    QCOMPARE(removed.count() + inserted.count(), 0);
    QCOMPARE(changedAll.count(), 1);
    // The change runs from row 0 down to the row that was dropped. Here a0 was the bottom row, so
    // the range is the whole table, to cell (4, 4).
    QCOMPARE(changedAll.at(0).at(0).toModelIndex(), all.index(0, 0));
    QCOMPARE(changedAll.at(0).at(1).toModelIndex(), all.index(4, 4));
    QCOMPARE(changedOne.count(), 1);
    // In the proxy for a the same change covers its own three rows, 0 to 2.
    QCOMPARE(changedOne.at(0).at(1).toModelIndex(), one.index(2, 4));
    // b3 and b1 keep rows 0 and 1 in their own proxy with the same content, so it has nothing to
    // announce.
    QCOMPARE(changedOther.count(), 0);

    // Messages above the dropped row move down by one: b3 from row 1 to 2, and below, b1 from 3 to
    // 4 in the unfiltered proxy and a4 from 0 to 1 in its own.
    QCOMPARE(aboveInModel.row(), 2);
    QCOMPARE(aboveInModel.data().toInt(), 3);
    QVERIFY(!gone.isValid());
    QCOMPARE(aboveInAll.row(), 4);
    QCOMPARE(aboveInAll.data().toInt(), 1);
    QCOMPARE(newestOfA.row(), 1);
    QCOMPARE(newestOfA.data().toInt(), 4);
    QVERIFY(!oldestOfA.isValid());
    QCOMPARE(ofB.row(), 1);
    QCOMPARE(ofB.data().toInt(), 1);

    // An address with no rows yet: a plain addition.
    QVERIFY(model.replaceOldest(QStringLiteral("N"), QStringLiteral("10.0.0.2"), 6, QStringLiteral("s"), QString()));
    // There is no row to drop this time, so the proxy sees a real insertion and the table grows
    // from five to six rows.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 6);
}

// Random additions and removals over a few addresses, far past several compactions, against a plain
// list; the testers check every announcement of the model and of a filtered and an unfiltered proxy.
void tst_StatusModel::matchesPlainListUnderChurn()
{
    cStatusMessageModel model;
    cDeviceFilterProxy all;
    cDeviceFilterProxy one;
    all.setSourceModel(&model);
    one.setSourceModel(&model);
    const QStringList ips{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.12"), QStringLiteral("10.0.0.2")};
    one.setFilterFixedString(ips.at(0));
    QAbstractItemModelTester testModel(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester testAll(&all, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester testOne(&one, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // A fixed seed gives the same steps in each run, so a failure can be repeated.
    QRandomGenerator random(42);
    // Holds the expected table, newest first, in the same line format that rows() produces.
    QStringList reference;
    for (int step = 0; step < 3000; ++step) {
        // Out of twelve, 0 to 5 add, 6 to 8 trim, 9 and 10 replace, and 11 removes a row at
        // random. An empty list always adds, so the last branch has a row to pick.
        const int action = int(random.bounded(12));
        if (action < 6 || reference.isEmpty()) {
            const QString &ip = ips.at(int(random.bounded(qsizetype(ips.size()))));
            // Steps stay below 3000 and fit quint16 without wrapping, so each line of the
            // reference is unique and a wrong row cannot pass for the right one.
            const quint16 seq = quint16(step);
            model.addMessage(QStringLiteral("N"), ip, seq, QStringLiteral("s"), QString());
            reference.prepend(QStringLiteral("N|%1|%2|s|").arg(ip).arg(seq));
        } else if (action < 9) {
            // The window's trimming: the oldest row of one address.
            const QString &ip = ips.at(int(random.bounded(qsizetype(ips.size()))));
            // Read before the removal, as it decides both whether the model is asked and whether
            // the reference is searched. With no messages for the address, both stay as they are.
            const int count = model.messageCount(ip);
            if (count > 0)
                QVERIFY(model.removeMessage(model.rowOfMessage(ip, count - 1)));
            for (int row = int(reference.size()) - 1; count > 0 && row >= 0; --row) {
                if (reference.at(row).section(QLatin1Char('|'), 1, 1) == ip) {
                    reference.removeAt(row);
                    break;
                }
            }
        } else if (action < 11) {
            const QString &ip = ips.at(int(random.bounded(qsizetype(ips.size()))));
            const quint16 seq = quint16(step);
            // Must be read before the call below, which itself adds a message for the address.
            // Read afterwards it would be true even for a plain addition.
            const bool had = model.messageCount(ip) > 0;
            QVERIFY(model.replaceOldest(QStringLiteral("N"), ip, seq, QStringLiteral("s"), QString()));
            for (int row = int(reference.size()) - 1; had && row >= 0; --row) {
                if (reference.at(row).section(QLatin1Char('|'), 1, 1) == ip) {
                    reference.removeAt(row);
                    break;
                }
            }
            reference.prepend(QStringLiteral("N|%1|%2|s|").arg(ip).arg(seq));
        } else {
            const int row = int(random.bounded(qsizetype(reference.size())));
            QVERIFY(model.removeMessage(row));
            reference.removeAt(row);
        }
        // Comparing whole tables is slow, so it happens every 500 steps and after each of the last
        // nine, 2991 to 2999. The testers watch the steps in between.
        if (step % 500 == 0 || step > 2990) {
            QCOMPARE(rows(model), reference);
            QCOMPARE(rows(all), reference);
            const QString prefix = QStringLiteral("N|") + ips.at(0) + QLatin1Char('|');
            QStringList filtered;
            for (const QString &row : std::as_const(reference)) {
                if (row.startsWith(prefix))
                    filtered << row;
            }
            QCOMPARE(rows(one), filtered);
            QCOMPARE(model.messageCount(ips.at(0)), int(filtered.size()));
        }
        // A failed QVERIFY or QCOMPARE here returns by itself, but a tester fails inside a signal
        // and cannot leave this function. This check stops the loop then.
        if (QTest::currentTestFailed())
            return;
    }
    // Of twelve steps about six add a row and four take one away, so some 500 rows are expected.
    // The limit makes sure the comparisons ran on a table of real size.
    QVERIFY(reference.size() > 200);
}

// Needs only a QCoreApplication, as models and proxies work without a window. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_StatusModel)
#include "tst_statusmodel.moc"
