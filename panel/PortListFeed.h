#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "app/AppState.h"
#include "panel/PortListModel.h"

namespace tidewell {

// Keeps a PortListModel showing the ports that an AppState lists, in C++:
//
//     PortListFeed { appState: list.appState; model: portModel }
//
// Each new `filteredPorts` goes to the model as one copy. A QML binding would carry the records
// through JavaScript, which turns the whole list into script values and back on every rescan
// (several milliseconds for a thousand ports).
class PortListFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tidewell::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(tidewell::PortListModel* model READ model WRITE setModel NOTIFY modelChanged)

public:
    explicit PortListFeed(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    void setAppState(AppState* appState);
    PortListModel* model() const { return model_; }
    void setModel(PortListModel* model);

signals:
    void appStateChanged();
    void modelChanged();

private:
    void feed();

    QPointer<AppState> appState_;
    QPointer<PortListModel> model_;
    QMetaObject::Connection connection_;
};

}  // namespace tidewell
