/*
 * Runs the simulator's text commands against its devices, strictly in order. Lines wait in
 * m_queue, and runQueue() passes them to execute() one at a time, whose return value decides
 * whether to go on, pause or quit. A pause is simply the running m_waitTimer, and its timeout
 * resumes the queue. Replies and the devices' trace lines leave through the output signal.
 * Quitting is final: m_quitting is never cleared, and whatever is still queued is dropped.
 */
#include "sim/SimController.h"

#include "sim/SimDevice.h"

#include <QDateTime>
#include <QTimer>

#include <cmath>

namespace {

// Takes the next word off `rest`: a run of non-blanks, or a text in double quotes.
QString takeWord(QString &rest)
{
    rest = rest.trimmed();
    if (rest.isEmpty())
        return QString();
    // From `"Front Door" Bob` this takes Front Door and leaves " Bob" in `rest`. A missing closing
    // quote makes the whole remainder the word. A quote in the middle of a word has no special
    // meaning.
    if (rest.front() == QLatin1Char('"')) {
        const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
        QString word = end < 0 ? rest.mid(1) : rest.mid(1, end - 1);
        rest = end < 0 ? QString() : rest.mid(end + 1);
        return word;
    }
    qsizetype end = 0;
    while (end < rest.size() && !rest.at(end).isSpace())
        ++end;
    QString word = rest.left(end);
    rest = rest.mid(end);
    return word;
}

// The rest of a line as one text; surrounding double quotes are dropped.
QString restText(const QString &rest)
{
    QString text = rest.trimmed();
    // A lone quote is front and back at once, so the length test keeps it as text.
    if (text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// Both limits are inclusive. `value` is written only on success, so a caller's preset survives a
// bad text.
bool toNumber(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok || number < low || number > high)
        return false;
    *value = number;
    return true;
}

} // namespace

SimController::SimController(QObject *parent) : QObject(parent), m_waitTimer(new QTimer(this))
{
    // Single-shot matters: the timer must be inactive when runQueue() is called by its timeout. A
    // repeating one would still count as a pause and the queue would never move on.
    m_waitTimer->setSingleShot(true);
    connect(m_waitTimer, &QTimer::timeout, this, &SimController::runQueue);
}

// Takes ownership. A device's number is its position in m_devices plus one, so the order of these
// calls sets the numbers.
void SimController::addDevice(SimDevice *device)
{
    device->setParent(this);
    m_devices << device;
    connect(device, &SimDevice::trace, this, &SimController::stamped);
}

// Deletes at once, so the caller's pointer is dead afterwards. Devices behind it move down by one
// number.
void SimController::removeDevice(SimDevice *device)
{
    m_devices.removeAll(device);
    delete device;
}

// Outside a pause the line is executed before this returns; during one it waits for the timer.
void SimController::enqueue(const QString &line)
{
    m_queue.enqueue(line);
    runQueue();
}

// Does not cut a script short: queued lines and a running pause are finished first, and runQueue()
// then quits by itself.
void SimController::endOfInput()
{
    m_inputEnded = true;
    runQueue();
}

bool SimController::isWaiting() const
{
    return m_waitTimer->isActive();
}

void SimController::runQueue()
{
    // The conditions are tested again before each line, since the line just executed may have
    // started a pause or asked to quit.
    while (!m_quitting && !m_waitTimer->isActive() && !m_queue.isEmpty()) {
        const int waitMs = execute(m_queue.dequeue());
        if (waitMs < 0) {
            m_quitting = true;
        } else if (waitMs > 0) {
            m_waitTimer->start(waitMs);
        }
    }
    // An empty queue alone is no reason to quit, as more input may come. After a final "wait 5"
    // the timer is still active here, so the quit comes from the call made by its timeout.
    if (!m_quitting && m_inputEnded && m_queue.isEmpty() && !m_waitTimer->isActive())
        m_quitting = true;
    if (m_quitting) {
        m_queue.clear();
        m_waitTimer->stop();
        emit quitRequested();
    }
}

void SimController::stamped(const QString &line)
{
    emit output(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") + line);
}

// A number within the list wins over a name: with three devices "2" is the second one, even if
// another is named "2", while "7" is out of range and is tried as an address or name. Of several
// devices with the same name the first is taken. No match gives an empty list, and so does "all"
// when there are no devices.
QList<SimDevice *> SimController::resolve(const QString &which)
{
    if (which.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0 || which == QLatin1String("*"))
        return m_devices;
    int number = 0;
    if (toNumber(which, 1, int(m_devices.size()), &number))
        return {m_devices.at(number - 1)};
    for (SimDevice *device : std::as_const(m_devices)) {
        if (device->config().address.toString() == which ||
            device->config().name.compare(which, Qt::CaseInsensitive) == 0)
            return {device};
    }
    return {};
}

// The ranges and defaults in this text are repeated by hand in execute(), so a change to one needs
// the same change in the other.
QString SimController::helpText()
{
    return QStringLiteral(
        "Commands, one a line (DEV: a device number from \"list\", its address, its name in double\n"
        "quotes, or \"all\"):\n"
        "  help                     this text\n"
        "  list                     the simulated devices and their state\n"
        "  ring DEV [CALLER]        an incoming call from the door, shown as CALLER (default Visitor)\n"
        "  answer DEV               the door side answers: a call being set up becomes connected\n"
        "  hangup DEV               the door side ends the call; an unanswered incoming call is missed\n"
        "  io DEV OUT VALUE [TRIGGER [INDEX]]\n"
        "                           an I/O status event. OUT: 1 relay 1, 2 relay 2, 3 I/O 1, 4 I/O 2;\n"
        "                           VALUE: 0 off, 1 on, 2-255 on for that many seconds, then off;\n"
        "                           TRIGGER: 0 unknown, 1 DTMF, 2 Orvix, 3 remote, 4 keypad (default 4);\n"
        "                           INDEX: call index 0-255 (default 0; 255 means none)\n"
        "  reset DEV                \"Reset\" (code 52), then the start-up sequence again\n"
        "  silent DEV SECONDS       send and answer nothing for that long (over 30 s shows Timeout);\n"
        "                           0 ends the silence\n"
        "  drop DEV PERCENT         ignore that share of received frames, spread evenly, starting\n"
        "                           with the next one (100: answer nothing; 0: stop dropping)\n"
        "  dup DEV                  send the last status frame again, unchanged\n"
        "  corrupt DEV              send a status frame with a wrong checksum\n"
        "  send DEV CODE [PARAM]    send a status frame with any two-character code and parameter\n"
        "  wait SECONDS             pause before the next command (for scripts)\n"
        "  quit                     end the simulator (so do end of input and SIGTERM)\n"
        "Empty lines and lines starting with # are skipped.");
}

// Returns the pause in milliseconds before the next line, 0 to go straight on, or -1 to quit. A
// faulty command prints its usage and returns 0, so a script carries on after a mistake.
int SimController::execute(const QString &line)
{
    QString rest = line;
    const QString command = takeWord(rest).toLower();
    // Tested before the echo, so blank and comment lines leave no trace in the output.
    if (command.isEmpty() || command.startsWith(QLatin1Char('#')))
        return 0;
    stamped(QStringLiteral("> ") + line.trimmed());

    if (command == QLatin1String("help")) {
        emit output(helpText());
        return 0;
    }
    if (command == QLatin1String("quit") || command == QLatin1String("exit"))
        return -1;
    if (command == QLatin1String("list")) {
        for (int i = 0; i < m_devices.size(); ++i)
            emit output(QStringLiteral("  %1  %2").arg(i + 1).arg(m_devices.at(i)->describe()));
        if (m_devices.isEmpty())
            emit output(QStringLiteral("  no devices"));
        return 0;
    }
    if (command == QLatin1String("wait")) {
        bool ok = false;
        const double seconds = takeWord(rest).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
            emit output(QStringLiteral("usage: wait SECONDS (0 to 86400)"));
            return 0;
        }
        // "wait 1.5" gives 1500. The upper limit of 86400 seconds gives 86400000, which still fits
        // an int. Anything that rounds to 0 is no pause at all.
        return int(std::lround(seconds * 1000));
    }

    // Checked before the device is looked up, so a mistyped command is reported as such and not as
    // a missing device. A new device command needs an entry here as well as a branch below; with
    // the entry alone it would do nothing and say nothing.
    static const QStringList deviceCommands = {
        QStringLiteral("ring"),    QStringLiteral("answer"), QStringLiteral("hangup"), QStringLiteral("io"),
        QStringLiteral("reset"),   QStringLiteral("silent"), QStringLiteral("drop"),   QStringLiteral("dup"),
        QStringLiteral("corrupt"), QStringLiteral("send")};
    if (!deviceCommands.contains(command)) {
        emit output(QStringLiteral("unknown command \"%1\"; \"help\" lists the commands").arg(command));
        return 0;
    }
    const QString which = takeWord(rest);
    const QList<SimDevice *> targets = resolve(which);
    if (targets.isEmpty()) {
        emit output(which.isEmpty() ? QStringLiteral("%1: which device? (see \"list\")").arg(command)
                                    : QStringLiteral("%1: no device \"%2\" (see \"list\")").arg(command, which));
        return 0;
    }

    // Each branch checks its arguments once, ahead of its loop, so with "all" a bad argument
    // reaches no device instead of some of them.
    if (command == QLatin1String("ring")) {
        // The whole remainder is the caller, so `ring 1 Mr Smith` needs no quotes.
        const QString caller = restText(rest);
        for (SimDevice *device : targets)
            device->ring(caller.isEmpty() ? QStringLiteral("Visitor") : caller);
    } else if (command == QLatin1String("answer")) {
        for (SimDevice *device : targets)
            device->answer();
    } else if (command == QLatin1String("hangup")) {
        for (SimDevice *device : targets)
            device->hangUp();
    } else if (command == QLatin1String("io")) {
        // The presets stand for arguments left out: "io 1 1 5" calls ioEvent(1, 5, 4, 0). The
        // local `output` hides the signal of that name, hence `this->output` in the usage message.
        int output = 0, value = 0, trigger = 4, index = 0;
        // Each takeWord() call shortens `rest`, so the words must be taken in this order. Separate
        // declarators guarantee it; as arguments of one call their order would be open.
        const QString outText = takeWord(rest), valueText = takeWord(rest);
        const QString triggerText = takeWord(rest), indexText = takeWord(rest);
        if (!toNumber(outText, 1, 4, &output) || !toNumber(valueText, 0, 255, &value) ||
            (!triggerText.isEmpty() && !toNumber(triggerText, 0, 4, &trigger)) ||
            (!indexText.isEmpty() && !toNumber(indexText, 0, 255, &index))) {
            emit this->output(QStringLiteral("usage: io DEV OUT(1-4) VALUE(0-255) [TRIGGER(0-4) [INDEX(0-255)]]"));
            return 0;
        }
        for (SimDevice *device : targets)
            device->ioEvent(output, value, trigger, index);
    } else if (command == QLatin1String("reset")) {
        for (SimDevice *device : targets)
            device->reset();
    } else if (command == QLatin1String("silent")) {
        bool ok = false;
        const double seconds = takeWord(rest).toDouble(&ok);
        // Fractions are allowed as for "wait". "silent 1 31" passes 31000 ms, just beyond the
        // client's SIP_Device::watchdogMs of 30000.
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 86400) {
            emit output(QStringLiteral("usage: silent DEV SECONDS (0 to 86400)"));
            return 0;
        }
        for (SimDevice *device : targets)
            device->fallSilent(int(std::lround(seconds * 1000)));
    } else if (command == QLatin1String("drop")) {
        int percent = 0;
        if (!toNumber(takeWord(rest), 0, 100, &percent)) {
            emit output(QStringLiteral("usage: drop DEV PERCENT (0 to 100)"));
            return 0;
        }
        for (SimDevice *device : targets)
            device->setDropPercent(percent);
    } else if (command == QLatin1String("dup")) {
        for (SimDevice *device : targets)
            device->sendDuplicate();
    } else if (command == QLatin1String("corrupt")) {
        for (SimDevice *device : targets)
            device->sendCorrupted();
    } else if (command == QLatin1String("send")) {
        const QString code = takeWord(rest);
        // Only the length and the upper character limit are checked, so codes that the client does
        // not know can be sent on purpose. The parameter is passed on unchecked, without its
        // surrounding quotes.
        if (code.size() != 2 || code.at(0).unicode() > 0x7E || code.at(1).unicode() > 0x7E) {
            emit output(QStringLiteral("usage: send DEV CODE [PARAM] (CODE: two characters, e.g. 0A)"));
            return 0;
        }
        for (SimDevice *device : targets)
            device->sendStatus(code, restText(rest));
    }
    return 0;
}
