/*
 * Lets a test deal with dialogs that block their caller. answerModal() has to be called before the
 * code that opens the dialog: its timer then fires inside the dialog's own event loop, and the
 * test reads the shared ModalSeen once the blocked call has returned. noModalLeft() clears up what
 * a failed case left open, and field() and button() return null when nothing matches.
 */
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
#include <QPushButton>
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

std::shared_ptr<ModalSeen> answerModal(std::function<void(QWidget *)> answer, int timeoutMs)
{
    auto seen = std::make_shared<ModalSeen>();
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    // The function captures itself so that it can schedule itself again every 10 ms.
    // QTimer::singleShot() keeps its own copy, so clearing *poll does not destroy the lambda that
    // is running.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [seen, deadline, poll, answer]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            if (!deadline->hasExpired())
                QTimer::singleShot(10, *poll);
            else
                *poll = nullptr; // no modal came: break the self-reference too
            return;
        }
        // Everything is copied out before `answer` runs, because that may close and even delete
        // the modal.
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
        *poll = nullptr; // break the self-reference
    };
    QTimer::singleShot(0, *poll);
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
    bool none = true;
    // Ten rounds at most, so a modal that refuses to close cannot hang the test run.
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
