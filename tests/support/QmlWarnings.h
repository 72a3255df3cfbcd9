#pragma once

#include <QString>
#include <QStringList>

namespace tidewell::test {

// Whether a message that Qt wrote comes from QML or JavaScript: a binding that could not be
// assigned, a TypeError, a console warning. They name their QML or JavaScript source, or come
// under one of the QML engine's logging categories.
bool isQmlWarning(const QString& message, const char* file = nullptr, const char* category = nullptr);

// The lines of a program's standard error that are QML or JavaScript warnings (with the lines of
// a stack trace that follow them).
QStringList qmlWarningLines(const QString& standardError);

// From now on, every QML or JavaScript warning or error that the test program writes fails the
// test that is running (it is still written out as before).
void failTestsOnQmlWarnings();

}  // namespace tidewell::test
