#pragma once

#include <QObject>
#include <QString>

namespace tidewell {

// The system clipboard (the one that Ctrl+C and Ctrl+V use, not the X11 selection). GUI thread
// only, as every use of QClipboard.
class Pasteboard : public QObject {
    Q_OBJECT

public:
    explicit Pasteboard(QObject* parent = nullptr);

    // Clears the clipboard, then puts `text` on it as plain text (text/plain and nothing else),
    // so that whatever was there before, rich text included, is gone.
    Q_INVOKABLE void setString(const QString& text);

    // The plain text on the clipboard; empty when it holds none.
    Q_INVOKABLE QString string() const;
};

}  // namespace tidewell
