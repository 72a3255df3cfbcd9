/*
 * Picks and paints a square icon for a process name inside a Qt Quick item. body() runs
 * getAssetImage, getCustomIcon and getSystemIconName in turn on the lower-cased name, stops at the
 * first hit and records it in a Choice, falling back to the default symbol when none hits.
 * paintChoice then draws that Choice in a square frame centred in the item. The name decides the
 * tier, while the size sets both the implicit size, through itemEdge, and the edge the icon is
 * drawn at. paint() makes the choice again on every call, so each repaint prints the trace lines
 * again.
 */
#include "panel/ProcessIconView.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/PaletteWatch.h"
#include "platform/Bundle.h"
#include "platform/Symbols.h"
#include "services/DebugLog.h"

namespace tidewell {

using namespace Qt::StringLiterals;

namespace {

// Every trace line in this file goes through here to the debug log, as a standard string.
void printLine(const QString& line)
{
    DebugLog::print(line.toStdString());
}

// Up to three keywords of one test; unused places are null.
using Keywords = std::array<const char16_t*, 3>;

// One row of the symbol table: a name matches the row when it contains any of the keywords, and
// the row's symbol name is then used.
struct SymbolRule {
    Keywords keywords;
    const char16_t* symbol;
};

// Skips null places, so a row with one keyword can leave the other two unset. Returns true on the
// first keyword found and false when none is found. The test is case-sensitive, so every caller
// passes a lower-cased name.
bool containsAny(const QString& text, const Keywords& keywords)
{
    for (const char16_t* keyword : keywords) {
        if (keyword != nullptr && text.contains(QStringView(keyword))) {
            return true;
        }
    }
    return false;
}

// Tried in order, first hit wins; the tests are plain substring tests, so a short keyword
// early in the list takes names that a later row was written for.
const std::array<SymbolRule, 61>& symbolRules()
{
    // A function-local static, built on the first call and then shared, so a lookup never rebuilds
    // the table. Example: 'gopls' matches none of the first four rows and takes the 'go' row,
    // giving hare.fill.
    static const std::array<SymbolRule, 61> rules = {{
        {{u"node", u"python"}, u"chevron.left.forwardslash.chevron.right"},
        {{u"java"}, u"cup.and.saucer.fill"},
        {{u"ruby"}, u"diamond.fill"},
        {{u"php"}, u"ellipsis.curlybraces"},
        {{u"go"}, u"hare.fill"},
        {{u"rust"}, u"gearshape.fill"},
        {{u"dotnet", u".net"}, u"square.grid.2x2.fill"},
        {{u"postgres", u"psql"}, u"cylinder.split.1x2.fill"},
        {{u"mysql", u"mariadb"}, u"cylinder.fill"},
        {{u"redis"}, u"memorychip.fill"},
        {{u"elasticsearch"}, u"magnifyingglass.circle.fill"},
        {{u"cassandra"}, u"circle.hexagongrid.fill"},
        {{u"database", u"sql"}, u"cylinder"},
        {{u"nginx"}, u"server.rack"},
        {{u"apache", u"httpd"}, u"globe.badge.chevron.backward"},
        {{u"caddy"}, u"shield.fill"},
        {{u"tomcat"}, u"pawprint.fill"},
        {{u"adb"}, u"phone.fill"},
        {{u"gradle"}, u"elephant.fill"},
        {{u"maven", u"mvn"}, u"bird.fill"},
        {{u"npm"}, u"cube.box.fill"},
        {{u"yarn"}, u"circle.grid.cross.fill"},
        {{u"webpack"}, u"cube.transparent.fill"},
        {{u"vite"}, u"bolt.fill"},
        {{u"next"}, u"arrow.right.square.fill"},
        {{u"nuxt"}, u"triangle.fill"},
        {{u"react"}, u"atom"},
        {{u"vue"}, u"v.square.fill"},
        {{u"angular"}, u"a.square.fill"},
        {{u"kafka"}, u"arrow.triangle.branch"},
        {{u"rabbitmq", u"rabbit"}, u"hare"},
        {{u"nats"}, u"paperplane.fill"},
        {{u"pulsar"}, u"star.fill"},
        {{u"docker"}, u"shippingbox.fill"},
        {{u"kubernetes", u"kubectl", u"k8s"}, u"helm"},
        {{u"containerd"}, u"shippingbox"},
        {{u"podman"}, u"cube.fill"},
        {{u"code"}, u"chevron.left.slash.chevron.right"},
        {{u"idea", u"intellij"}, u"lightbulb.fill"},
        {{u"webstorm"}, u"globe.desk.fill"},
        {{u"pycharm"}, u"pyramid.fill"},
        {{u"sublime"}, u"text.cursor"},
        {{u"vim"}, u"keyboard.fill"},
        {{u"emacs"}, u"command.square.fill"},
        {{u"grafana"}, u"chart.xyaxis.line"},
        {{u"prometheus"}, u"flame.fill"},
        {{u"consul"}, u"key.fill"},
        {{u"vault"}, u"lock.shield.fill"},
        {{u"terraform"}, u"building.2.fill"},
        {{u"slack"}, u"message.fill"},
        {{u"discord"}, u"gamecontroller.fill"},
        {{u"zoom"}, u"video.fill"},
        {{u"teams"}, u"person.3.fill"},
        {{u"chrome"}, u"globe.americas.fill"},
        {{u"firefox"}, u"flame"},
        {{u"safari"}, u"safari.fill"},
        {{u"edge"}, u"globe.europe.africa.fill"},
        {{u"brave"}, u"shield.lefthalf.filled"},
        {{u"git"}, u"arrow.triangle.branch"},
        {{u"svn", u"subversion"}, u"arrow.triangle.merge"},
        {{u"mercurial", u"hg"}, u"arrow.triangle.pull"},
    }};
    return rules;
}

// The tile and glyph colours of the symbol icon, first hit wins; nothing for other names.
std::optional<AdaptiveColor> tintFor(const QString& lowered)
{
    // The checks run in the order shown on a name that is already lower-cased. 'django' contains
    // 'go' and so gets cyan. A name that no check takes gets nullopt, and the callers fall back to
    // gray and the secondary colour.
    if (lowered.contains(u"java")) {
        return AdaptiveColor::orange();
    }
    if (lowered.contains(u"ruby")) {
        return AdaptiveColor::red();
    }
    if (lowered.contains(u"go")) {
        return AdaptiveColor::cyan();
    }
    if (lowered.contains(u"rust")) {
        return AdaptiveColor::orange();
    }
    if (lowered.contains(u"php")) {
        return AdaptiveColor::purple();
    }
    return std::nullopt;
}

// The fourth tier's glyph, drawn on the gray default tile.
const QString kDefaultSymbol = u"terminal.fill"_s;

// A bundle image, read and decoded once per name (there are two).
QImage bundleImage(const QString& name)
{
    // Cached per thread, so each painting thread decodes its own copy. Whatever the bundle
    // returns, even a null image, is stored and handed back on later calls without another read.
    thread_local QHash<QString, QImage> images;
    auto found = images.constFind(name);
    if (found == images.cend()) {
        found = images.insert(name, Bundle::main().image(name));
    }
    return *found;
}

}  // namespace

// With an empty name and size 0, the item has no implicit size and paints nothing until a positive
// size is set.
ProcessIconView::ProcessIconView(QQuickItem* parent) : ProcessIconView(QString(), 0, parent) {}

ProcessIconView::ProcessIconView(QString processName, qreal size, QQuickItem* parent)
    : QQuickPaintedItem(parent), processName_(std::move(processName)), size_(size)
{
    setAntialiasing(true);
    // Needed here because setIconSize only runs on later changes, so without this call the first
    // size would never reach the implicit size.
    updateImplicitSize();
    // The scene graph keeps what paint() drew until the item asks again, and the tiles and
    // glyphs of several icons take their colours from the palette.
    connect(&PaletteWatch::instance(), &PaletteWatch::changed, this, [this] { update(); });
}

int ProcessIconView::itemEdge(qreal size)
{
    // Far beyond any icon, yet safe to turn into an int and a texture request.
    constexpr qreal kLargest = 4096;
    // The negated test also catches NaN, which fails every comparison, so zero, negative and NaN
    // sizes all give 0.
    if (!(size > 0)) {
        return 0;
    }
    // Clamps first, then rounds up: 2.3 gives 3 so the whole icon fits, and both 1e9 and infinity
    // give 4096.
    return static_cast<int>(std::ceil(std::min(size, kLargest)));
}

void ProcessIconView::updateImplicitSize()
{
    const int edge = itemEdge(size_);
    setImplicitSize(edge, edge);
}

void ProcessIconView::setProcessName(const QString& name)
{
    // An equal name does nothing, so a binding that writes the same value again causes no repaint
    // and no signal. The implicit size does not depend on the name and is left alone.
    if (name == processName_) {
        return;
    }
    processName_ = name;
    update();
    emit processNameChanged();
}

void ProcessIconView::setIconSize(qreal size)
{
    // NaN never equals itself, so the second test keeps a NaN written over a NaN from repainting
    // and emitting again.
    if (size == size_ || (std::isnan(size) && std::isnan(size_))) {
        return;
    }
    size_ = size;
    // The implicit size is set before the signal, so handlers of iconSizeChanged already see the
    // new implicit size.
    updateImplicitSize();
    update();
    emit iconSizeChanged();
}

std::optional<QString> ProcessIconView::getAssetImage(const QString& processName)
{
    const QString lowered = processName.toLower();
    printLine(u"      🔎 getAssetImage checking: '"_s + processName + u"' (lowercased: '"_s + lowered
              + u"')"_s);
    // Only these two names have bundle images. getCustomIcon turns both away, so they never fall
    // through to a drawn icon.
    if (lowered.contains(u"node")) {
        printLine(u"      ✅ Matched 'node' - returning asset: 'node'"_s);
        return u"node"_s;
    }
    if (lowered.contains(u"adb")) {
        printLine(u"      ✅ Matched 'adb' - returning asset: 'android'"_s);
        return u"android"_s;
    }
    printLine(u"      ❌ No asset match found for: '"_s + processName + u"'"_s);
    return std::nullopt;
}

std::optional<AnyDrawnIcon> ProcessIconView::getCustomIcon(const QString& processName, qreal size)
{
    // Lower-cased once. Every test below is a substring test except the exact 'go'; first hit
    // wins. Example: 'mongod' passes the python, docker and postgres tests and returns
    // MongoDBIcon, and 'cargo' reaches the rust row and returns RustIcon.
    const QString name = processName.toLower();
    // Such names belong to the bundle images.
    if (name.contains(u"node") || name.contains(u"adb")) {
        return std::nullopt;
    }
    if (name.contains(u"python")) return PythonIcon{size};
    if (name.contains(u"docker")) return DockerIcon{size};
    if (containsAny(name, {u"postgres", u"psql"})) return PostgreSQLIcon{size};
    if (name.contains(u"mongo")) return MongoDBIcon{size};
    if (name.contains(u"redis")) return RedisIcon{size};
    if (name.contains(u"mysql")) return MySQLIcon{size};
    if (name.contains(u"nginx")) return NginxIcon{size};
    // Names containing 'github' skip this test; they can still match a later row here or the
    // symbol table.
    if (name.contains(u"git") && !name.contains(u"github")) return GitIcon{size};
    if (name.contains(u"npm")) return NPMIcon{size};
    if (name.contains(u"java")) return JavaIcon{size};
    if (containsAny(name, {u"kubernetes", u"kubectl", u"k8s"})) return KubernetesIcon{size};
    if (containsAny(name, {u"apache", u"httpd"})) return ApacheIcon{size};
    if (containsAny(name, {u"elasticsearch", u"elastic"})) return ElasticsearchIcon{size};
    if (name.contains(u"kafka")) return KafkaIcon{size};
    if (containsAny(name, {u"rabbitmq", u"rabbit"})) return RabbitMQIcon{size};
    // Exact match only. 'gopls' therefore returns nullopt here, then takes the 'go' row of the
    // symbol table with the cyan tint.
    if (name == u"go" || name.contains(u"golang")) return GoIcon{size};
    if (containsAny(name, {u"rust", u"cargo"})) return RustIcon{size};
    if (containsAny(name, {u"ruby", u"rails"})) return RubyIcon{size};
    if (name.contains(u"php")) return PHPIcon{size};
    if (name.contains(u"yarn")) return YarnIcon{size};
    if (name.contains(u"gradle")) return GradleIcon{size};
    if (containsAny(name, {u"maven", u"mvn"})) return MavenIcon{size};
    return std::nullopt;
}

std::optional<QString> ProcessIconView::getSystemIconName(const QString& processName)
{
    const QString name = processName.toLower();
    // Rows are tried in table order, and the first row with any matching keyword supplies the
    // symbol name.
    for (const SymbolRule& rule : symbolRules()) {
        if (containsAny(name, rule.keywords)) {
            return QString::fromUtf16(rule.symbol);
        }
    }
    return std::nullopt;
}

AdaptiveColor ProcessIconView::getSystemIconBackground(const QString& processName)
{
    const std::optional<AdaptiveColor> tint = tintFor(processName.toLower());
    // The tint at 15% opacity, or gray at 10% when no tint applies. The gray matches the Choice
    // default, so untinted symbols and the default tile look alike.
    return tint ? tint->opacity(0.15) : AdaptiveColor::gray().opacity(0.1);
}

AdaptiveColor ProcessIconView::getSystemIconForeground(const QString& processName)
{
    const std::optional<AdaptiveColor> tint = tintFor(processName.toLower());
    return tint ? *tint : AdaptiveColor::secondary();
}

ProcessIconView::Choice ProcessIconView::body() const
{
    printLine(u"🔍 ProcessIconView - processName: '"_s + processName_ + u"'"_s);
    // Starts from the Choice defaults. Each tier fills only its own fields, and paintChoice reads
    // only the fields of the tier set here.
    Choice choice;

    if (const std::optional<QString> asset = getAssetImage(processName_)) {
        printLine(u"   ✅ Found asset image: '"_s + *asset + u"' for process: '"_s + processName_
                  + u"'"_s);
        choice.tier = Tier::assetImage;
        choice.assetName = *asset;
        return choice;
    }

    // The drawn icon is built with size_, but paintChoice draws it into the frame sized by its own
    // size argument.
    if (std::optional<AnyDrawnIcon> icon = getCustomIcon(processName_, size_)) {
        printLine(u"   🎨 Using custom drawn icon for: '"_s + processName_ + u"'"_s);
        choice.tier = Tier::customIcon;
        choice.customIcon = std::move(icon);
        return choice;
    }

    if (const std::optional<QString> symbol = getSystemIconName(processName_)) {
        printLine(u"   🔧 Using system icon: '"_s + *symbol + u"' for: '"_s + processName_ + u"'"_s);
        choice.tier = Tier::systemSymbol;
        choice.symbolName = *symbol;
        choice.background = getSystemIconBackground(processName_);
        choice.foreground = getSystemIconForeground(processName_);
        return choice;
    }

    printLine(u"   ⚠️ Using default icon for: '"_s + processName_ + u"'"_s);
    // Keeps the gray background and secondary foreground from the Choice defaults.
    choice.tier = Tier::defaultIcon;
    choice.symbolName = kDefaultSymbol;
    return choice;
}

void ProcessIconView::paintChoice(QPainter& painter, const QRectF& rect, const Choice& choice,
                                  qreal size, const QPalette& palette)
{
    // A square with edges of `size`, centred on the rect. With a 40-wide rect and size 32, its
    // corner sits at 4,4.
    const QRectF frame(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    // save and restore keep the clip and render hints set below from reaching the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (choice.tier) {
    case Tier::assetImage: {
        // The lookup does not check that the image exists; a missing one leaves the frame empty.
        const QImage image = bundleImage(choice.assetName);
        if (!image.isNull()) {
            // Keeps the aspect ratio: a 64x32 image in a 32 frame becomes 32x16, placed 8 below
            // the frame's top.
            const QSizeF fitted = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
            const QRectF target(frame.center().x() - fitted.width() / 2,
                                frame.center().y() - fitted.height() / 2, fitted.width(),
                                fitted.height());
            // The image is clipped to the same tile shape that the symbol tiers fill.
            painter.setClipPath(iconTilePath(frame, size), Qt::IntersectClip);
            painter.drawImage(target, image);
        }
        break;
    }
    case Tier::customIcon:
        // body() sets customIcon whenever it picks this tier, so the optional holds a value here.
        choice.customIcon->paint(painter, frame, palette);
        break;
    case Tier::systemSymbol:
    case Tier::defaultIcon:
        painter.fillPath(iconTilePath(frame, size), choice.background.resolve(palette));
        // The glyph is drawn at half the edge: 16 for a 32 icon.
        Symbols::paint(painter, frame, choice.symbolName, size * 0.5,
                       choice.foreground.resolve(palette));
        break;
    }
    painter.restore();
}

void ProcessIconView::paint(QPainter* painter)
{
    // There is nothing to draw for a zero, negative or NaN size.
    if (!(size_ > 0)) {
        return;
    }
    // Draws at size_ unless itemEdge capped it, so a size of 1e9 paints at 4096.
    paintChoice(*painter, boundingRect(), body(), std::min<qreal>(size_, itemEdge(size_)),
                QGuiApplication::palette());
}

}  // namespace tidewell
