#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tidewell {

Pasteboard::Pasteboard(QObject* parent)
    : QObject(parent)
{
}

void Pasteboard::setString(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    // A fresh object with the one format: the clipboard takes ownership of it.
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

QString Pasteboard::string() const
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

}  // namespace tidewell
