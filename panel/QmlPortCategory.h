#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "services/Port.h"

namespace tidewell {

// The roles of Port::Category for QML, as the singleton `PortCategory` of Tidewell.Panel: the
// cases as an enumeration (`PortCategory.Database`, same values as Port::Category) and each
// case's display text.
class QmlPortCategory : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PortCategory)
    QML_SINGLETON

public:
    enum Category {
        Frontend = int(Port::Category::frontend),
        Backend = int(Port::Category::backend),
        Database = int(Port::Category::database),
        MessageQueue = int(Port::Category::messageQueue),
        Cache = int(Port::Category::cache),
        Proxy = int(Port::Category::proxy),
        Other = int(Port::Category::other),
        OthersDocker = int(Port::Category::othersDocker),
    };
    Q_ENUM(Category)

    explicit QmlPortCategory(QObject* parent = nullptr);

    // "Frontend", ..., "Message Queue", ..., "Others (Docker)"; empty for a value that is no case.
    Q_INVOKABLE QString label(int category) const;
};

}  // namespace tidewell
