#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/SystemProcesses.h"

namespace tidewell {
namespace {

// The scan's system mark and the process manager's protection test over the same names and
// paths. The names come as `lsof` (COMMAND, cut to 9 characters) or `ps -o comm=` (cut to 15)
// show them; the paths as `ps -o exe=` gives them.
TEST(SystemProcesses, MarkedByTheScanAndProtectedByTheProcessManager)
{
    struct Case {
        std::string name;
        std::optional<std::string> path;
        bool marked;
        bool isProtected;
    };
    const Case cases[] = {
        // macOS names and folders
        {"ControlCenter", std::nullopt, true, true},
        {"ControlCe", std::nullopt, false, false},  // shortened by lsof
        {"ControlCe", "/System/Library/CoreServices/ControlCenter.app/Contents/MacOS/ControlCenter", true, true},
        {"Finder", std::nullopt, true, true},
        {"mds", std::nullopt, true, false},  // the scan's list only
        {"bluetoothd", std::nullopt, true, false},
        {"AirPlayXPCHelper", "/somewhere/else", true, false},
        {"launchd", "/home/me/bin/launchd", true, true},
        {"helper", "/usr/libexec/helper", true, true},
        {"helper", "/System/Library/helper", true, true},
        {"init", "/sbin/init", true, true},
        // Linux names, as ps and as lsof show them
        {"systemd", std::nullopt, true, true},
        {"systemd-resolve", std::nullopt, true, true},
        {"systemd-r", std::nullopt, true, true},
        {"systemd-journal", std::nullopt, true, true},
        {"systemd-j", std::nullopt, true, true},
        {"sshd", std::nullopt, true, true},
        {"Xorg", std::nullopt, true, true},
        {"Xwayland", std::nullopt, true, true},
        {"gnome-shell", std::nullopt, true, true},
        {"gnome-she", std::nullopt, true, true},
        {"kwin_wayl", std::nullopt, true, true},
        {"plasmashe", std::nullopt, true, true},
        {"xfce4-ses", std::nullopt, true, true},
        {"dbus-daem", std::nullopt, true, true},
        {"avahi-daemon", std::nullopt, true, true},
        {"pulseaudi", std::nullopt, true, true},
        {"pipewire", std::nullopt, true, true},
        {"pipewire-", std::nullopt, true, true},
        {"wireplumb", std::nullopt, true, true},
        // Linux folders: the init system's own, merged into /usr or not
        {"systemd", "/usr/lib/systemd/systemd", true, true},
        {"helper", "/usr/lib/systemd/systemd-helper", true, true},
        {"helper", "/lib/systemd/systemd-helper", true, true},
        {"helper", "/usr/lib/systemdx/helper", false, false},
        // developers' servers: listed and stoppable
        {"nginx", "/usr/sbin/nginx", false, false},
        {"apache2", "/usr/sbin/apache2", false, false},
        {"mysqld", "/usr/sbin/mysqld", false, false},
        {"mariadbd", "/usr/sbin/mariadbd", false, false},
        {"postgres", "/usr/lib/postgresql/15/bin/postgres", false, false},
        {"dnsmasq", "/usr/sbin/dnsmasq", false, false},
        {"node", "/usr/bin/node", false, false},
        {"nginx", std::nullopt, false, false},  // no path: ps could not read it
        {"node", std::nullopt, false, false},
        // whole, case-sensitive names; prefixes at the start of the path only
        {"finder", std::nullopt, false, false},
        {"Systemd", std::nullopt, false, false},
        {"Dock ", std::nullopt, false, false},
        {"launchd ", std::nullopt, false, false},
        {"/opt/tools/launchd", "/opt/tools/launchd", false, false},
        {"helper", "/usr/sbin/helper", false, false},
        {"helper", "/SBIN/helper", false, false},
        {"helper", "usr/libexec/helper", false, false},
        {"helper", "/usr/libexec", false, false},
        {"init", "/sbin", false, false},
        {"x", "/system/x", false, false},
        {"", std::string(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.path.value_or("(no path)"));
        EXPECT_EQ(isSystemProcess(c.name, c.path), c.marked);
        EXPECT_EQ(isProtectedProcess(c.name, c.path), c.isProtected);
    }
}

TEST(SystemProcesses, ListsKeepTheirMacOSEntriesFirstThenTheLinuxOnes)
{
    const auto scannedNames = systemProcessNames();
    const std::vector<std::string_view> scanned(scannedNames.begin(), scannedNames.end());
    const std::vector<std::string_view> macScanned = {
        "kernel_task", "launchd",     "SystemUIServer",   "WindowServer",  "loginwindow", "Dock",    "Finder",
        "mds",         "mDNSResponder", "coreaudiod",     "bluetoothd",    "AirPlayXPCHelper", "ControlCenter",
        "rapportd",
    };
    const auto protectedNames = protectedProcessNames();
    const std::vector<std::string_view> macProtected = {
        "kernel_task", "launchd",       "WindowServer", "loginwindow",   "SystemUIServer", "Dock",
        "Finder",      "ControlCenter", "rapportd",     "mDNSResponder", "coreaudiod",
    };
    const auto linuxNames = linuxSystemProcessNames();

    ASSERT_EQ(scanned.size(), macScanned.size() + linuxNames.size());
    EXPECT_TRUE(std::equal(macScanned.begin(), macScanned.end(), scanned.begin()));
    EXPECT_TRUE(std::equal(linuxNames.begin(), linuxNames.end(), scanned.begin() + macScanned.size()));

    ASSERT_EQ(protectedNames.size(), macProtected.size() + linuxNames.size());
    EXPECT_TRUE(std::equal(macProtected.begin(), macProtected.end(), protectedNames.begin()));
    EXPECT_TRUE(std::equal(linuxNames.begin(), linuxNames.end(), protectedNames.begin() + macProtected.size()));

    const auto prefixes = systemPathPrefixes();
    EXPECT_EQ(std::vector<std::string_view>(prefixes.begin(), prefixes.end()),
              (std::vector<std::string_view>{"/System/", "/usr/libexec/", "/sbin/", "/usr/lib/systemd/",
                                             "/lib/systemd/"}));
}

// `ps -o comm=` never shows more than 15 characters of a name and `lsof` no more than 9: a
// longer entry could never match, and a name without its 9-character form would go unmarked
// in a scan.
TEST(SystemProcesses, LinuxNamesComeInTheFormsThatPsAndLsofShow)
{
    const auto linuxNames = linuxSystemProcessNames();
    for (const std::string_view name : linuxNames) {
        SCOPED_TRACE(std::string(name));
        EXPECT_LE(name.size(), 15u);
        if (name.size() > 9) {
            EXPECT_NE(std::find(linuxNames.begin(), linuxNames.end(), name.substr(0, 9)), linuxNames.end());
        }
    }
}

}  // namespace
}  // namespace tidewell
