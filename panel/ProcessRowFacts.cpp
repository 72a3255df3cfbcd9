/*
 * Turns a Port held in a QVariant into the texts, flags and icon rule that a QML port row binds
 * to. setPort decodes the variant and compares it with the held record through showAlike. Only on
 * a difference does it store both and emit portChanged and iconRuleChanged. Every getter reads the
 * stored record and falls back to an empty string, 0 or null when there is no process or
 * container. iconRule is worked out on each read, and the constructor re-emits iconRuleChanged
 * when the workspace's icons change, so QML reads it again.
 */
#include "panel/ProcessRowFacts.h"

#include <algorithm>

#include "panel/AppIconView.h"
#include "platform/Workspace.h"
#include "services/ProcessManager.h"

namespace tidewell {

namespace {

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

// Whether two records give a row the same facts: every field that the row reads.
bool showAlike(const Port& a, const Port& b)
{
    // Records that differ only in fields not compared here count as alike. Two records without a
    // process are alike when their number and address match.
    if (a.number != b.number || a.address != b.address || a.processInfo.has_value() != b.processInfo.has_value()) {
        return false;
    }
    if (!a.processInfo) {
        return true;
    }
    const ProcessInfo& p = *a.processInfo;
    const ProcessInfo& q = *b.processInfo;
    return p.pid == q.pid && p.name == q.name && p.path == q.path && p.user == q.user &&
           p.isSystemProcess == q.isSystemProcess && p.dockerInfo == q.dockerInfo;
}

}  // namespace

ProcessRowFacts::ProcessRowFacts(QObject* parent)
    : QObject(parent)
{
    // Whether the desktop has an image may change once the desktop entries are read.
    connect(AppIconView::workspace(), &Workspace::iconsChanged, this, &ProcessRowFacts::iconRuleChanged);
}

const std::array<QStringView, 16>& ProcessRowFacts::developerProcessKeywords()
{
    // Views of string literals, which live for the whole program, so the static array never points
    // at freed text.
    static const std::array<QStringView, 16> keywords = {
        u"node",  u"adb",   u"python", u"java",  u"docker", u"postgres", u"mysql", u"mongodb",
        u"redis", u"nginx", u"apache", u"npm",   u"yarn",   u"git",      u"gradle", u"maven",
    };
    return keywords;
}

QStringList ProcessRowFacts::developerProcessKeywordList()
{
    QStringList list;
    for (const QStringView keyword : developerProcessKeywords()) {
        list.append(keyword.toString());
    }
    return list;
}

bool ProcessRowFacts::isDeveloperProcess(const QString& processName)
{
    // QString::toLower applies the Unicode default case mapping; it never consults the locale.
    const QString lowered = processName.toLower();
    const auto& keywords = developerProcessKeywords();
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](QStringView keyword) { return lowered.contains(keyword); });
}

bool ProcessRowFacts::isCritical(const Port& port)
{
    return port.processInfo && ProcessManager::isCritical(*port.processInfo);
}

ProcessRowFacts::IconRule ProcessRowFacts::iconRuleFor(const Port& port,
                                                      const std::function<bool(const QString&)>& hasAppIcon)
{
    // Order matters: a container process named 'node' gets ContainerImageIcon, because the
    // container test runs before the developer-name test.
    if (!port.processInfo) {
        return NoProcessTile;
    }
    const ProcessInfo& process = *port.processInfo;
    if (process.dockerInfo) {
        return ContainerImageIcon;
    }
    if (isDeveloperProcess(qText(process.name))) {
        return DeveloperProcessIcon;
    }
    const std::optional<std::string> iconPath = process.appIconPath();
    // An empty path never reaches hasAppIcon.
    if (iconPath && !iconPath->empty() && hasAppIcon(qText(*iconPath))) {
        return ApplicationIcon;
    }
    return ProcessNameIcon;
}

ProcessRowFacts::IconRule ProcessRowFacts::iconRule() const
{
    // Asks the workspace on every read; a null image means the application gives no icon.
    return iconRuleFor(port_, [](const QString& path) { return !AppIconView::workspace()->applicationIcon(path).isNull(); });
}

void ProcessRowFacts::setPort(const QVariant& port)
{
    // A value that cannot convert becomes a default Port, which has no process.
    Port record = port.canConvert<Port>() ? port.value<Port>() : Port{};
    // A list hands the same record again when only its group changed: nothing to redo.
    if (value_.isValid() && showAlike(record, port_)) {
        return;
    }
    value_ = port;
    port_ = std::move(record);
    emit portChanged();
    emit iconRuleChanged();
}

QString ProcessRowFacts::portId() const
{
    return qText(port_.id());
}

QString ProcessRowFacts::processName() const
{
    return hasProcess() ? qText(port_.processInfo->name) : QString();
}

QString ProcessRowFacts::user() const
{
    return hasProcess() ? qText(port_.processInfo->user) : QString();
}

const DockerInfo* ProcessRowFacts::container() const
{
    // Points into port_, so the pointer stays good only until the next setPort replaces the
    // record.
    return port_.processInfo && port_.processInfo->dockerInfo ? &*port_.processInfo->dockerInfo : nullptr;
}

QString ProcessRowFacts::containerName() const
{
    return hasContainer() ? qText(container()->containerName) : QString();
}

QString ProcessRowFacts::imageName() const
{
    return hasContainer() ? qText(container()->imageName) : QString();
}

QString ProcessRowFacts::containerID() const
{
    return hasContainer() ? qText(container()->containerID) : QString();
}

QString ProcessRowFacts::appIconPath() const
{
    if (!hasProcess()) {
        return {};
    }
    return qText(port_.processInfo->appIconPath().value_or(std::string()));
}

}  // namespace tidewell
