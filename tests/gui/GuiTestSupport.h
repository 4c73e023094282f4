#pragma once

#include "TestSupport.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QLocale;
class QTranslator;
class QPushButton;
class QWidget;

// Helpers for tests of windows and dialogs.
namespace TestSupport {

// A dialog's line edit by object name, and its push button by caption.
QLineEdit *field(QWidget *dialog, const QString &name);
QPushButton *button(QWidget *dialog, const QString &text);

// A message box or dialog seen by `answerModal`.
struct ModalSeen
{
    QString title;
    QString text;
    QString className;
    bool seen = false;
};

// From the event loop, runs `step` at once and then every 10 ms until it returns true or
// `timeoutMs` have passed. stopAnswering() ends it earlier, and so does the end of the test
// function (or data row) that started it.
void pollUntil(std::function<bool()> step, int timeoutMs);

// From the event loop, waits (bounded) for an application-modal widget, records its title and
// text, then runs `answer` on it (which should close it; by default it is rejected).
std::shared_ptr<ModalSeen> answerModal(std::function<void(QWidget *)> answer = {}, int timeoutMs = 5000);

// Ends every answerModal() and pollUntil() still waiting. One left waiting would take a modal meant
// for a later one, and an answer may refer to locals of a test function that has returned.
void stopAnswering();

// True when no modal widget is open; closes any that is, so one failure does not block the rest.
// Ends what is still waiting first (stopAnswering()), so each test function starts with none.
bool noModalLeft();

// Makes the application font the one the fixed forms were drawn for (or one no larger), so every
// window and dialog keeps the geometry of its drawing. Returns whether the font has that size.
bool useDrawnFont();

// The client's translators of a locale for one test case, removed at its end even when a check fails.
class Translated
{
public:
    explicit Translated(const QLocale &locale);
    ~Translated();
    Translated(const Translated &) = delete;
    Translated &operator=(const Translated &) = delete;
    // Whether the client's own catalogue (not only Qt's) was found for the locale.
    bool hasClientTranslation() const;

private:
    QList<QTranslator *> translators;
};

} // namespace TestSupport
