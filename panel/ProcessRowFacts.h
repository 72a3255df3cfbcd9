#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

#include "services/Port.h"

namespace tidewell {

// What a port row shows of its Port, worked out in one place: the texts, whether the process
// is critical (no stop button, the System badge), whether its name marks a developer tool, and
// which of the five icons the row draws. ProcessRowView holds one:
//
//     ProcessRowFacts { id: facts; port: row.port }   // port: a Port in a QVariant
//
// A value that is not a Port reads as a port without a process.
class ProcessRowFacts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(qint64 number READ number NOTIFY portChanged)
    Q_PROPERTY(QString portId READ portId NOTIFY portChanged)
    Q_PROPERTY(bool hasProcess READ hasProcess NOTIFY portChanged)
    Q_PROPERTY(QString processName READ processName NOTIFY portChanged)
    Q_PROPERTY(int pid READ pid NOTIFY portChanged)
    Q_PROPERTY(QString user READ user NOTIFY portChanged)
    Q_PROPERTY(bool hasContainer READ hasContainer NOTIFY portChanged)
    Q_PROPERTY(QString containerName READ containerName NOTIFY portChanged)
    Q_PROPERTY(QString imageName READ imageName NOTIFY portChanged)
    Q_PROPERTY(QString containerID READ containerID NOTIFY portChanged)
    Q_PROPERTY(bool isCritical READ isCritical NOTIFY portChanged)
    // The path whose desktop icon stands for the process; empty when it has none.
    Q_PROPERTY(QString appIconPath READ appIconPath NOTIFY portChanged)
    Q_PROPERTY(IconRule iconRule READ iconRule NOTIFY iconRuleChanged)
    // The name the process icon is chosen from: the image name for a container, else the
    // process name.
    Q_PROPERTY(QString iconName READ iconName NOTIFY portChanged)
    Q_PROPERTY(QStringList developerProcessKeywords READ developerProcessKeywordList CONSTANT)

public:
    // Which icon the row draws, the first that applies.
    enum IconRule {
        NoProcessTile = 1,         // no process: the dashed tile
        ContainerImageIcon = 2,    // a container: the icon of its image name
        DeveloperProcessIcon = 3,  // a developer tool's name: the icon of that name
        ApplicationIcon = 4,       // the icon of the installed application the executable belongs to
        ProcessNameIcon = 5,       // otherwise: the icon of the process name
    };
    Q_ENUM(IconRule)

    explicit ProcessRowFacts(QObject* parent = nullptr);

    // The 16 lower-case keywords of developer tools, in the order they are tried.
    static const std::array<QStringView, 16>& developerProcessKeywords();
    // Whether the name, lower-cased by the Unicode default mapping (whatever the locale),
    // contains one of the keywords.
    static bool isDeveloperProcess(const QString& processName);
    // A process that is never offered a stop: one of the protected names (exact, case-sensitive)
    // or marked as a system process by the scan. A port without a process is not critical.
    static bool isCritical(const Port& port);
    // The first of the five icon rules that applies; `hasAppIcon` tells whether an installed
    // application gives an image for a (non-empty) icon path.
    static IconRule iconRuleFor(const Port& port, const std::function<bool(const QString&)>& hasAppIcon);

    // isDeveloperProcess for QML.
    Q_INVOKABLE bool isDeveloperProcessName(const QString& processName) const
    {
        return isDeveloperProcess(processName);
    }

    const QVariant& port() const { return value_; }
    void setPort(const QVariant& port);

    qint64 number() const { return port_.number; }
    QString portId() const;
    bool hasProcess() const { return port_.processInfo.has_value(); }
    QString processName() const;
    int pid() const { return hasProcess() ? port_.processInfo->pid : 0; }
    QString user() const;
    bool hasContainer() const { return container() != nullptr; }
    QString containerName() const;
    QString imageName() const;
    QString containerID() const;
    bool isCritical() const { return isCritical(port_); }
    QString appIconPath() const;
    // With the desktop's icons as AppIconView draws them.
    IconRule iconRule() const;
    QString iconName() const { return hasContainer() ? imageName() : processName(); }
    static QStringList developerProcessKeywordList();

signals:
    void portChanged();
    void iconRuleChanged();

private:
    const DockerInfo* container() const;

    QVariant value_;
    Port port_;
};

}  // namespace tidewell
