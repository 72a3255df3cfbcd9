#include <gtest/gtest.h>

#include <QVariant>

#include "panel/KillController.h"
#include "support/StateFakes.h"

using namespace tidewell;
using namespace tidewell::test;

TEST(KillController, AlertTextsFollowThePortWaitingForConfirmation)
{
    DockerInfo docker;
    docker.containerID = "0123456789ab";
    docker.containerName = "web-db";
    docker.imageName = "postgres:16";

    struct Case {
        const char* label;
        QVariant port;
        QString button;
        QString message;
    };
    const Case cases[] = {
        {"process", QVariant::fromValue(port(3000, process(4242, "node"))), "Kill Process",
         "Are you sure you want to terminate node (PID: 4242) on port 3000?"},
        {"container", QVariant::fromValue(port(5432, process(77, "docker-proxy", false, docker))), "Stop Container",
         "Are you sure you want to stop the Docker container 'web-db' (ID: 0123456789ab) on port 5432?"},
        {"no process", QVariant::fromValue(port(10000)), "Kill Process",
         "Are you sure you want to terminate Unknown (PID: 0) on port 10000?"},
        {"no port", QVariant(), "Kill Process", ""},
        // Names are inserted as they are: a placeholder inside one is not expanded again.
        {"odd name", QVariant::fromValue(port(8080, process(5, "%1 <b>x</b>"))), "Kill Process",
         "Are you sure you want to terminate %1 <b>x</b> (PID: 5) on port 8080?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(KillController::confirmButtonLabel(c.port), c.button);
        EXPECT_EQ(KillController::confirmationMessage(c.port), c.message);
    }
}
