#include "services/SystemProcesses.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tidewell {

namespace {

// The entries of `first` followed by those of `second`.
template <std::size_t firstSize, std::size_t secondSize>
constexpr std::array<std::string_view, firstSize + secondSize> joined(
    const std::array<std::string_view, firstSize>& first, const std::array<std::string_view, secondSize>& second)
{
    std::array<std::string_view, firstSize + secondSize> all{};
    std::copy(first.begin(), first.end(), all.begin());
    std::copy(second.begin(), second.end(), all.begin() + firstSize);
    return all;
}

// The system processes of Linux. A name reaches the lists in two cut forms: `ps -o comm=` gives
// at most the first 15 characters of a process name and the COMMAND column of `lsof` only the
// first 9, so each name longer than 9 characters is listed as `ps` shows it and as `lsof` does.
// General servers that developers run themselves (nginx, apache2, mysqld, mariadbd, postgres,
// dnsmasq) are deliberately absent.
constexpr auto linuxNames = std::to_array<std::string_view>({
    // The init system and its own daemons: systemd, systemd-journald, -logind, -resolved
    // (the system's name service), -networkd, -timesyncd and -udevd.
    "systemd", "systemd-journal", "systemd-j", "systemd-logind", "systemd-l", "systemd-resolve", "systemd-r",
    "systemd-network", "systemd-n", "systemd-timesyn", "systemd-t", "systemd-udevd", "systemd-u",
    // The SSH server.
    "sshd",
    // The display servers.
    "Xorg", "Xwayland", "X",
    // The desktop shells and window managers of GNOME, KDE Plasma, Xfce, Cinnamon and MATE.
    "gnome-shell", "gnome-she", "mutter", "plasmashell", "plasmashe", "kwin_x11", "kwin_wayland", "kwin_wayl",
    "xfwm4", "xfce4-session", "xfce4-ses", "xfce4-panel", "xfce4-pan", "cinnamon", "muffin", "marco",
    "mate-panel", "mate-pane",
    // The system message bus.
    "dbus-daemon", "dbus-daem", "dbus-broker", "dbus-brok",
    // The local network's name service (the system's own is systemd-resolved, above).
    "avahi-daemon", "avahi-dae",
    // The sound servers.
    "pulseaudio", "pulseaudi", "pipewire", "pipewire-pulse", "pipewire-", "wireplumber", "wireplumb",
});

// The scan's system processes: the macOS ones, then the Linux ones.
constexpr auto scanNames = joined(
    std::to_array<std::string_view>({
        "kernel_task", "launchd", "SystemUIServer", "WindowServer", "loginwindow", "Dock", "Finder", "mds",
        "mDNSResponder", "coreaudiod", "bluetoothd", "AirPlayXPCHelper", "ControlCenter", "rapportd",
    }),
    linuxNames);

// The processes that are never ended: the macOS ones (fewer than the scan's), then the Linux
// ones. The process lookup compares the form `ps -o comm=` gives, the system-process filter and
// the port row the one `lsof` gives; the Linux list holds both.
constexpr auto protectedNames = joined(
    std::to_array<std::string_view>({
        "kernel_task", "launchd", "WindowServer", "loginwindow", "SystemUIServer", "Dock", "Finder",
        "ControlCenter", "rapportd", "mDNSResponder", "coreaudiod",
    }),
    linuxNames);

// The macOS system folders, then the Linux init system's own folder (under /usr, and under /
// where /lib is not merged into /usr/lib). General folders such as /usr/sbin/ and /usr/bin/ are
// left out: they hold the servers that developers run too.
constexpr auto pathPrefixes = std::to_array<std::string_view>({
    "/System/", "/usr/libexec/", "/sbin/", "/usr/lib/systemd/", "/lib/systemd/",
});

// Whole, case-sensitive.
bool listed(std::span<const std::string_view> names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool inSystemFolder(const std::optional<std::string>& path)
{
    return path && std::any_of(pathPrefixes.begin(), pathPrefixes.end(),
                               [&](std::string_view prefix) { return path->starts_with(prefix); });
}

}  // namespace

std::span<const std::string_view> systemProcessNames()
{
    return scanNames;
}

std::span<const std::string_view> linuxSystemProcessNames()
{
    return linuxNames;
}

std::span<const std::string_view> systemPathPrefixes()
{
    return pathPrefixes;
}

std::span<const std::string_view> protectedProcessNames()
{
    return protectedNames;
}

bool isSystemProcess(std::string_view name, const std::optional<std::string>& path)
{
    return listed(scanNames, name) || inSystemFolder(path);
}

bool isProtectedProcess(std::string_view name, const std::optional<std::string>& path)
{
    return listed(protectedNames, name) || inSystemFolder(path);
}

bool isCritical(const ProcessInfo& process)
{
    return process.isSystemProcess || listed(protectedNames, process.name);
}

}  // namespace tidewell
