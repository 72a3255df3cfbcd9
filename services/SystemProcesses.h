#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/Port.h"

// Which processes belong to the system: the names and folders, and the three tests over them.
// The scan marks a process (isSystemProcess), the process manager refuses to end one
// (isProtectedProcess), and the system-process filter and the port row hide or keep from ending
// one (isCritical). All of them read the same tables.

namespace tidewell {

// The process names the scan marks as system processes, whole and case-sensitive: the macOS
// system processes, then linuxSystemProcessNames().
std::span<const std::string_view> systemProcessNames();

// The system processes of Linux, appended to the scan's names and to the protected names.
std::span<const std::string_view> linuxSystemProcessNames();

// Executable folders whose processes the scan marks as system processes; the process manager
// protects them as well.
std::span<const std::string_view> systemPathPrefixes();

// The names of processes that are never ended, in fixed order: the 11 macOS system processes,
// then linuxSystemProcessNames().
std::span<const std::string_view> protectedProcessNames();

// True for a name in systemProcessNames(), or for a path under one of systemPathPrefixes().
bool isSystemProcess(std::string_view name, const std::optional<std::string>& path);

// True for a name in protectedProcessNames() (whole, case-sensitive), or for a path under one of
// systemPathPrefixes().
bool isProtectedProcess(std::string_view name, const std::optional<std::string>& path);

// A process the panel never offers to end and the system-process filter hides: marked as a
// system process, or named exactly like a protected one.
bool isCritical(const ProcessInfo& process);

}  // namespace tidewell
