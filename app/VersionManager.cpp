#include "app/VersionManager.h"

#include "app/AnalyticsManager.h"
#include "platform/Bundle.h"
#include "services/Text.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tidewell {

namespace {

// As long as a request may go without any data before it is given up.
constexpr int kRequestTimeoutMs = 60'000;

// The largest answer read; ample for three version texts. A longer one fails the check.
constexpr qint64 kAnswerLimit = 64 * 1024;

// The pieces between dots that are whole numbers (text::parseInt64), in order.
std::vector<qint64> versionNumbers(const QString& version)
{
    std::vector<qint64> numbers;
    for (const QStringView piece : QStringView(version).split(u'.', Qt::SkipEmptyParts)) {
        if (const auto number = text::parseInt64(piece.toUtf8().toStdString())) {
            numbers.push_back(*number);
        }
    }
    return numbers;
}

// "30 s" for whole seconds, else "1500 ms".
QString checkDeadlineText(std::chrono::milliseconds deadline)
{
    return deadline.count() % 1000 == 0 ? QStringLiteral("%1 s").arg(deadline.count() / 1000)
                                        : QStringLiteral("%1 ms").arg(deadline.count());
}

// The reply's error text, never one that ends without its reason: Qt says "Decompression
// failed: " with nothing after it when zlib gives no message for a damaged compressed answer.
QString errorDescription(const QNetworkReply& reply)
{
    const QString text = reply.errorString().trimmed();
    if (text.endsWith(u':')) {
        return text + QStringLiteral(" the answer's data is damaged or incomplete.");
    }
    return text;
}

}  // namespace

std::optional<VersionInfo> VersionInfo::decode(const QByteArray& json, QString* error)
{
    const auto fail = [error](const QString& text) -> std::optional<VersionInfo> {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(QStringLiteral("The answer is not valid JSON (%1 at offset %2).")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    }
    if (!document.isObject()) {
        return fail(QStringLiteral("The answer is not a JSON object."));
    }
    const QJsonObject object = document.object();
    VersionInfo info;
    const std::pair<QString, QString*> fields[] = {
        {QStringLiteral("latest_version"), &info.latestVersion},
        {QStringLiteral("recommend_version"), &info.recommendVersion},
        {QStringLiteral("require_version"), &info.requireVersion},
    };
    for (const auto& [key, field] : fields) {
        const auto it = object.constFind(key);
        if (it == object.constEnd()) {
            return fail(QStringLiteral("The answer has no \"%1\".").arg(key));
        }
        if (!it->isString()) {
            return fail(QStringLiteral("The value of \"%1\" is not text.").arg(key));
        }
        *field = it->toString();
    }
    return info;
}

VersionManager::VersionManager(QObject* parent)
    : VersionManager(defaultAPIBaseURL(), Bundle::main(), defaultCheckDeadline, parent)
{
}

VersionManager::VersionManager(QString apiBaseURL, const Bundle& bundle, std::chrono::milliseconds checkDeadline,
                               QObject* parent)
    : QObject(parent),
      apiBaseURL_(std::move(apiBaseURL)),
      currentVersion_(bundle.infoString(Bundle::shortVersionStringKey).value_or(QStringLiteral("1.0.0"))),
      checkDeadline_(checkDeadline),
      network_(new QNetworkAccessManager(this))
{
}

VersionManager::~VersionManager() = default;

VersionManager& VersionManager::shared()
{
    static VersionManager* const instance = [] {
        auto* manager = new VersionManager();
        if (auto* app = QCoreApplication::instance(); app != nullptr && QThread::currentThread() != app->thread()) {
            manager->moveToThread(app->thread());
        }
        return manager;
    }();
    return *instance;
}

QString VersionManager::defaultAPIBaseURL()
{
    return QStringLiteral(TIDEWELL_API_BASE_URL);
}

void VersionManager::checkForUpdates()
{
    setIsLoading(true);
    setError(std::nullopt);

    const QUrl url(apiBaseURL_ + QStringLiteral("/app/version"), QUrl::StrictMode);
    if (!url.isValid()) {
        setError(QStringLiteral("Invalid URL"));
        setIsLoading(false);
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    QNetworkReply* reply = network_->get(request);
    // The reason the check gave up on the answer, once it has.
    auto givenUp = std::make_shared<std::optional<QString>>();
    const auto giveUp = [reply, givenUp](const QString& reason) {
        if (!*givenUp) {
            *givenUp = reason;
            reply->abort();
        }
    };
    // As soon as the answer is announced as, or has grown, longer than the limit.
    const auto giveUpWhenTooLarge = [reply, giveUp] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > kAnswerLimit || reply->bytesAvailable() > kAnswerLimit) {
            giveUp(QStringLiteral("The answer is larger than %1 KiB.").arg(kAnswerLimit / 1024));
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, giveUpWhenTooLarge);
    connect(reply, &QNetworkReply::readyRead, this, giveUpWhenTooLarge);
    // The transfer timeout only ends a transfer that goes quiet; one that drips on ends here.
    QTimer::singleShot(checkDeadline_, reply, [giveUp, seconds = checkDeadlineText(checkDeadline_)] {
        giveUp(QStringLiteral("No answer within %1.").arg(seconds));
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, givenUp] { finishCheck(reply, *givenUp); });
}

void VersionManager::finishCheck(QNetworkReply* reply, const std::optional<QString>& givenUp)
{
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto failed = [](const QString& description) {
        return QStringLiteral("Failed to check version: ") + description;
    };

    if (!status.isValid()) {
        // No HTTP answer: either the request failed, or the address led somewhere else.
        if (givenUp) {
            setError(failed(*givenUp));
        } else {
            setError(reply->error() != QNetworkReply::NoError ? failed(errorDescription(*reply))
                                                              : QStringLiteral("Invalid response"));
        }
    } else if (status.toInt() / 100 == 3 && reply->error() != QNetworkReply::NoError) {
        // A redirect that could not be followed: too many of them, or its target failed.
        setError(failed(errorDescription(*reply)));
    } else if (const int code = status.toInt(); code != 200) {
        setError(QStringLiteral("Server error (status: %1)").arg(code));
    } else if (givenUp) {
        setError(failed(*givenUp));
    } else if (reply->error() != QNetworkReply::NoError) {
        // The status line came, but the transfer broke off.
        setError(failed(errorDescription(*reply)));
    } else {
        QString decodeError;
        if (const auto info = VersionInfo::decode(reply->readAll(), &decodeError)) {
            setLatestVersionInfo(info);
            AnalyticsManager::logVersionCheck(currentVersion_, info->latestVersion,
                                              compareVersions(currentVersion_, info->latestVersion) == -1);
        } else {
            setError(failed(decodeError));
        }
    }
    setIsLoading(false);
}

int VersionManager::compareVersions(const QString& a, const QString& b)
{
    const std::vector<qint64> first = versionNumbers(a);
    const std::vector<qint64> second = versionNumbers(b);
    const std::size_t length = std::max(first.size(), second.size());
    for (std::size_t i = 0; i < length; ++i) {
        const qint64 x = i < first.size() ? first[i] : 0;
        const qint64 y = i < second.size() ? second[i] : 0;
        if (x < y) {
            return -1;
        }
        if (x > y) {
            return 1;
        }
    }
    return 0;
}

void VersionManager::setLatestVersionInfo(const std::optional<VersionInfo>& value)
{
    latestVersionInfo_ = value;
    emit latestVersionInfoChanged();
}

void VersionManager::setIsLoading(bool value)
{
    isLoading_ = value;
    emit isLoadingChanged();
}

void VersionManager::setError(const std::optional<QString>& value)
{
    error_ = value;
    emit errorChanged();
}

}  // namespace tidewell
