#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "app/AppState.h"
#include "platform/Pasteboard.h"

namespace tidewell {

// Types of the lower libraries as QML types of Tidewell.Base. They are declared here, not on the
// types themselves, so that app/ and platform/ stay free of QML registrations.

// AppState, so that views can declare `required property AppState appState`. Views never create
// one: the program (or a test) hands its one state to the root view.
struct QmlAppState {
    Q_GADGET
    QML_FOREIGN(tidewell::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_UNCREATABLE("The application's one state is handed to the views.")
};

// The system clipboard, as the singleton `Pasteboard`:
//
//     Pasteboard.setString("8080")   // clears the clipboard, then puts the plain text on it
struct QmlPasteboard {
    Q_GADGET
    QML_FOREIGN(tidewell::Pasteboard)
    QML_NAMED_ELEMENT(Pasteboard)
    QML_SINGLETON
};

}  // namespace tidewell
