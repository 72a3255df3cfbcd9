/*
 * Turns QML and JavaScript warnings into googletest failures. isQmlWarning classifies a message by
 * the source it names or by its logging category, and both qmlWarningLines and the installed
 * message handler use it. The handler forwards every message to the handler that was installed
 * before it, so output still appears.
 */
#include "support/QmlWarnings.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QtGlobal>

#include <cstring>

namespace tidewell::test {

namespace {

QtMessageHandler previousHandler = nullptr;

void failOnQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug and info messages never fail a test, and messages written while no test is running are
    // only passed on.
    if (type != QtDebugMsg && type != QtInfoMsg && isQmlWarning(message, context.file, context.category) &&
        ::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
        ADD_FAILURE() << "QML or JavaScript warning: " << message.toStdString();
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

}  // namespace

bool isQmlWarning(const QString& message, const char* file, const char* category)
{
    // A source named in the message ("qrc:/.../View.qml:30:5: Unable to assign ...", a stack
    // line "expression for x@qrc:/.../View.qml:27") or as the message's file.
    static const QRegularExpression source(QStringLiteral(R"(\.(qml|m?js)(:\d|\b))"));
    if (source.match(message).hasMatch() || (file != nullptr && source.match(QString::fromUtf8(file)).hasMatch())) {
        return true;
    }
    // The "qt.qml" prefix also covers categories such as "qt.qml.binding".
    return category != nullptr && (std::strcmp(category, "qml") == 0 || std::strcmp(category, "js") == 0 ||
                                   std::strncmp(category, "qt.qml", 6) == 0);
}

QStringList qmlWarningLines(const QString& standardError)
{
    QStringList found;
    for (const QString& line : standardError.split(u'\n', Qt::SkipEmptyParts)) {
        // Lines that start with a quoted "Could not convert" count too, although they name no
        // source.
        if (isQmlWarning(line) || line.startsWith(QStringLiteral("\"Could not convert"))) {
            found.append(line);
        }
    }
    return found;
}

void failTestsOnQmlWarnings()
{
    // Keeps the handler that was replaced so that failOnQmlWarning can chain to it.
    previousHandler = qInstallMessageHandler(failOnQmlWarning);
}

}  // namespace tidewell::test
