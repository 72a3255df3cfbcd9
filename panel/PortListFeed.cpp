/*
 * Copies an AppState's filtered ports into a PortListModel whenever the list changes or either end
 * is replaced, and only while both are set.
 */
#include "panel/PortListFeed.h"

namespace tidewell {

PortListFeed::PortListFeed(QObject* parent)
    : QObject(parent)
{
}

void PortListFeed::setAppState(AppState* appState)
{
    if (appState == appState_) {
        return;
    }
    // Drops the old state's connection first, so its later lists no longer reach the model.
    disconnect(connection_);
    appState_ = appState;
    if (appState_) {
        connection_ = connect(appState_, &AppState::filteredPortsChanged, this, &PortListFeed::feed);
    }
    emit appStateChanged();
    // Fills the model at once rather than at the state's next change.
    feed();
}

void PortListFeed::setModel(PortListModel* model)
{
    if (model == model_) {
        return;
    }
    model_ = model;
    emit modelChanged();
    feed();
}

void PortListFeed::feed()
{
    if (appState_ && model_) {
        model_->setPorts(appState_->filteredPorts());
    }
}

}  // namespace tidewell
