/*
 * Gives tests a working folder, settings text, answers to modal dialogs, a UDP peer and a running
 * client. The helpers that wait run the event loop in short steps up to a time limit, so code
 * under test in the same thread goes on working meanwhile. answerModal must be called before the
 * modal opens, as its timers fire inside the modal's own event loop.
 */
#include "TestSupport.h"

#include "DoorlinxConfig.h"
#include "admin/FormScale.h"
#include "app/PasscodeScrambler.h"
#include "protocol/FrameCodec.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace TestSupport {

WorkDir::WorkDir() : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
}

// The body runs before the members are destroyed, so the process has left the folder when dir
// goes.
WorkDir::~WorkDir()
{
    QDir::setCurrent(previous);
}

void WorkDir::writeIni(const QByteArray &text) const
{
    QFile file(dir.filePath(QStringLiteral("Doorlinx.ini")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

QByteArray WorkDir::readIni() const
{
    QFile file(dir.filePath(QStringLiteral("Doorlinx.ini")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QLineEdit *field(QWidget *dialog, const QString &name)
{
    return dialog->findChild<QLineEdit *>(name);
}

QPushButton *button(QWidget *dialog, const QString &text)
{
    for (QPushButton *candidate : dialog->findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

std::shared_ptr<ModalSeen> answerModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    auto seen = std::make_shared<ModalSeen>();
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    // The function holds a pointer to itself so that it can schedule the next look; both ways out
    // clear it, or it would never be freed. The timer runs its own copy, so clearing does not
    // destroy the code being executed.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [seen, deadline, poll, answer]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // The deadline counts only while no modal is up: one found by the last look is still
            // answered.
            if (!deadline->hasExpired())
                QTimer::singleShot(10, *poll);
            else
                *poll = nullptr; // no modal came: break the self-reference too
            return;
        }
        // Recorded before the answer, which may close or delete the modal.
        seen->seen = true;
        seen->title = modal->windowTitle();
        seen->className = QString::fromLatin1(modal->metaObject()->className());
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            seen->text = box->text();
        // A given answer must end the modal itself, as polling stops after one modal.
        if (answer)
            answer(modal);
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        *poll = nullptr; // break the self-reference
    };
    QTimer::singleShot(0, *poll);
    return seen;
}

// The font stays set for the whole application even when the result is false.
bool useDrawnFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    QApplication::setFont(font);
    const FormScale scale(font);
    return scale.xFactor() == 1.0 && scale.yFactor() == 1.0;
}

bool noModalLeft()
{
    bool none = true;
    // Ten rounds at most: three stacked modals take three, and one that refuses to close cannot
    // hang the test.
    for (int i = 0; i < 10; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        none = false;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        QApplication::processEvents();
    }
    return none;
}

// Port 0 lets the system choose; the probe closes on return, so the caller can bind the number.
quint16 freePort(const QHostAddress &address)
{
    QUdpSocket probe;
    probe.bind(address, 0);
    return probe.localPort();
}

Peer::Peer(const QHostAddress &address, quint16 port) : m_address(address), m_socket(std::make_unique<QUdpSocket>())
{
    m_socket->bind(address, port);
}

Peer::~Peer() = default;

quint16 Peer::port() const
{
    return m_socket->localPort();
}

void Peer::send(const QByteArray &datagram, const QHostAddress &to, quint16 port)
{
    m_socket->writeDatagram(datagram, to, port);
}

// Returns the oldest waiting datagram, or an empty array when none came in time.
QByteArray Peer::receive(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_socket->hasPendingDatagrams() && !deadline.hasExpired())
        QTest::qWait(5);
    if (!m_socket->hasPendingDatagrams())
        return {};
    // Sized first, because readDatagram discards what does not fit; a size of -1 is raised to 0.
    QByteArray data(int(qMax<qint64>(0, m_socket->pendingDatagramSize())), '\0');
    m_socket->readDatagram(data.data(), data.size());
    return data;
}

// Takes the full timeoutMs even when datagrams arrive early, so an empty list means silence for
// that long.
QList<QByteArray> Peer::drain(int timeoutMs)
{
    QList<QByteArray> all;
    QDeadlineTimer deadline(timeoutMs);
    do {
        QTest::qWait(5);
        while (m_socket->hasPendingDatagrams()) {
            QByteArray data(int(qMax<qint64>(0, m_socket->pendingDatagramSize())), '\0');
            m_socket->readDatagram(data.data(), data.size());
            all << data;
        }
    } while (!deadline.hasExpired());
    return all;
}

QByteArray deviceListIni(const QList<IniDevice> &devices)
{
    const QString key = QString::fromLatin1(DoorlinxConfig::passcodeKey);
    QByteArray text = "[DeviceList]\n";
    for (int i = 0; i < devices.size(); ++i) {
        const QByteArray prefix = "device\\" + QByteArray::number(i + 1) + "\\";
        const IniDevice &d = devices[i];
        text += prefix + "name=" + d.name.toUtf8() + "\n";
        text += prefix + "ip=" + d.ip.toUtf8() + "\n";
        // An empty port leaves the key out, so loading meets a missing key, not an empty value.
        if (!d.port.isEmpty())
            text += prefix + "port=" + d.port.toUtf8() + "\n";
        // Quoted and escaped as QSettings writes it, so any printable scrambled text survives.
        text += prefix + "authentication=\"" +
                scramblePasscode(d.passcode, d.ip, key, false).toUtf8().replace("\\", "\\\\").replace("\"", "\\\"") +
                "\"\n";
        if (!d.software.isEmpty())
            text += prefix + "software=" + d.software.toUtf8() + "\n";
    }
    return text + "device\\size=" + QByteArray::number(devices.size()) + "\n";
}

QString clientBinary()
{
    return qEnvironmentVariable("DOORLINX_BINARY_DIR") + QStringLiteral("/doorlinx");
}

// Returns without waiting for the client to be up. The caller owns the process, and destroying a
// QProcess kills a client still running.
std::unique_ptr<QProcess> startClient(const QString &workDir, const QString &runtimeDir)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), runtimeDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workDir);
    // Error output appears in the test's own; standard output stays readable through the QProcess.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(clientBinary(), {});
    return process;
}

} // namespace TestSupport
