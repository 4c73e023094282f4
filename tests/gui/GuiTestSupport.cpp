#include "GuiTestSupport.h"

#include "base/Translation.h"
#include "widgets/cFormScale.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFont>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace TestSupport {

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

namespace {

// The parent of every poll still running; stopAnswering() deletes it with them.
QPointer<QObject> runningPolls;

} // namespace

void pollUntil(std::function<bool()> step, int timeoutMs)
{
    if (!runningPolls)
        runningPolls = new QObject(QCoreApplication::instance());
    // A timer object rather than a function that schedules itself again: it can be stopped from
    // outside, and the application deletes one still running at exit.
    auto *timer = new QTimer(runningPolls);
    const QDeadlineTimer deadline(timeoutMs);
    // A poll never outlives the test function (and data row) that started it, even where no
    // cleanup() stops it: its step may refer to that function's locals.
    const QByteArray function(QTest::currentTestFunction());
    const QByteArray row(QTest::currentDataTag());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, function, row, step = std::move(step)] {
        timer->setInterval(10);
        // Stopped before the step: one that answers a modal may run a nested event loop, which
        // may also end it.
        timer->stop();
        if (function != QTest::currentTestFunction() || row != QTest::currentDataTag()) {
            timer->deleteLater();
            return;
        }
        const QPointer<QTimer> running(timer);
        const bool done = step();
        if (!running)
            return;
        if (done || deadline.hasExpired())
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start(0);
}

void stopAnswering()
{
    delete runningPolls;
}

std::shared_ptr<ModalSeen> answerModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    auto seen = std::make_shared<ModalSeen>();
    pollUntil(
        [seen, answer = std::move(answer)] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return false;
            seen->seen = true;
            seen->title = modal->windowTitle();
            seen->className = QString::fromLatin1(modal->metaObject()->className());
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                seen->text = box->text();
            if (answer)
                answer(modal);
            else if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            return true;
        },
        timeoutMs);
    return seen;
}

bool useDrawnFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    QApplication::setFont(font);
    const cFormScale scale(font);
    return scale.xFactor() == 1.0 && scale.yFactor() == 1.0;
}

bool noModalLeft()
{
    stopAnswering();
    bool none = true;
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

Translated::Translated(const QLocale &locale) : translators(installTranslations(locale))
{}

Translated::~Translated()
{
    for (QTranslator *t : translators) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

bool Translated::hasClientTranslation() const
{
    for (QTranslator *t : translators) {
        if (t->filePath().startsWith(QLatin1String(":/i18n/")))
            return true;
    }
    return false;
}

} // namespace TestSupport
