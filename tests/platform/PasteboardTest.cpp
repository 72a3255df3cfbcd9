/*
 * Tests that Pasteboard::setString replaces whatever the clipboard held, here HTML, plain text and
 * a custom format, with only the given text as text/plain, and that string() reads back the latest
 * text after each of two writes.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/Pasteboard.h"

namespace tidewell {
namespace {

TEST(Pasteboard, PutsExactlyTheTextAsPlainTextInPlaceOfRichContent)
{
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>3000</b>"));
    rich->setText(QStringLiteral("3000"));
    rich->setData(QStringLiteral("application/x-tidewell-test"), "earlier");
    // The clipboard takes ownership of rich, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(rich, QClipboard::Clipboard);

    Pasteboard pasteboard;
    pasteboard.setString(QStringLiteral("8080"));

    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(data->text(), QStringLiteral("8080"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("8080"));

    pasteboard.setString(QStringLiteral("41235"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("41235"));
}

}  // namespace
}  // namespace tidewell
