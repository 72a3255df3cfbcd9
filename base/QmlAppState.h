#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "app/AppState.h"

namespace tidewell {

// Makes AppState a QML type of Tidewell.Base, so that views can declare
// `required property AppState appState`. Views never create one: the program (or a test)
// hands its one state to the root view.
struct QmlAppState {
    Q_GADGET
    QML_FOREIGN(tidewell::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_UNCREATABLE("The application's one state is handed to the views.")
};

}  // namespace tidewell
