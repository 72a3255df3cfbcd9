#pragma once

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

#include "panel/AppIconView.h"
#include "platform/Workspace.h"
#include "support/QuickHarness.h"
#include "support/TestSupport.h"

namespace tidewell::test {

// An installed application, "toolbox", whose desktop entry gives it an icon (solid magenta unless
// one is given), and a workspace over it (and no other entries) that the row's icons come from
// while this lives.
class DesktopFixture {
public:
    static inline const QColor iconColour{255, 0, 255};

    explicit DesktopFixture(QImage icon = solidIcon())
        : root_(QFileInfo(QString::fromStdString(dir_.path().string())).canonicalFilePath().toStdString()),
          dataHome_("XDG_DATA_HOME", (root_ / "data").string()),
          dataDirs_("XDG_DATA_DIRS", (root_ / "no-data").string())
    {
        writeExecutable(root_ / "bin/toolbox", "#!/bin/sh\n");
        std::filesystem::create_directories(root_ / "icons");
        icon.save(QString::fromStdString((root_ / "icons/toolbox.png").string()));
        writeFile(root_ / "data/applications/toolbox.desktop",
                  "[Desktop Entry]\nType=Application\nName=Toolbox\nExec=" + toolboxPath() + " %U\nIcon=" +
                      (root_ / "icons/toolbox.png").string() + "\n");
        workspace_ = std::make_unique<Workspace>();
        EXPECT_TRUE(QuickHarness::waitFor([&] { return workspace_->isIconIndexReady(); }));
        previous_ = Workspace::install(workspace_.get());
    }
    ~DesktopFixture() { Workspace::install(previous_); }

    static QImage solidIcon()
    {
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(iconColour);
        return icon;
    }

    std::string toolboxPath() const { return (root_ / "bin/toolbox").string(); }

private:
    TempDir dir_;
    std::filesystem::path root_;
    ScopedEnv dataHome_;
    ScopedEnv dataDirs_;
    std::unique_ptr<Workspace> workspace_;
    Workspace* previous_ = nullptr;
};

}  // namespace tidewell::test
