#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tidewell {

class Bundle;

// The update service's answer: the latest, the recommended and the required version.
struct VersionInfo {
    QString latestVersion;     // "latest_version"
    QString recommendVersion;  // "recommend_version"
    QString requireVersion;    // "require_version"

    // Decodes a JSON object that holds the three keys as text (other keys are ignored).
    // Absent when the data is not such an object; `error` then says why.
    static std::optional<VersionInfo> decode(const QByteArray& json, QString* error = nullptr);

    friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

// Asks the update service which versions are current and keeps the answer. Lives on the GUI
// thread; its published fields are read and written only there, and each of their NOTIFY
// signals is emitted on every assignment, also when the value stays the same.
class VersionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<tidewell::VersionInfo> latestVersionInfo READ latestVersionInfo NOTIFY
                   latestVersionInfoChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString apiBaseURL READ apiBaseURL CONSTANT)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    // Forms of the optional fields above for QML, which cannot read an optional: whether there
    // is an answer and its three versions (empty while there is none), and whether there is an
    // error and its text (empty while there is none).
    Q_PROPERTY(bool hasLatestVersionInfo READ hasLatestVersionInfo NOTIFY latestVersionInfoChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestVersionInfoChanged)
    Q_PROPERTY(QString recommendVersion READ recommendVersion NOTIFY latestVersionInfoChanged)
    Q_PROPERTY(QString requireVersion READ requireVersion NOTIFY latestVersionInfoChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)

public:
    // The update service of the build and the application's own bundle.
    explicit VersionManager(QObject* parent = nullptr);
    // How long a whole check may take, however the answer comes: one that drips in slowly is
    // given up at this point.
    static constexpr std::chrono::milliseconds defaultCheckDeadline = std::chrono::seconds(30);
    // Redirects followed before a check fails.
    static constexpr int maximumRedirects = 5;

    // Another service address (absolute, without a trailing slash), bundle and deadline (tests).
    VersionManager(QString apiBaseURL, const Bundle& bundle,
                   std::chrono::milliseconds checkDeadline = defaultCheckDeadline, QObject* parent = nullptr);
    ~VersionManager() override;

    // The one instance, created on first use (from any thread; it lives on the GUI thread)
    // and kept for the life of the process.
    static VersionManager& shared();

    // The update service address of the build.
    static QString defaultAPIBaseURL();

    std::optional<VersionInfo> latestVersionInfo() const { return latestVersionInfo_; }
    bool isLoading() const { return isLoading_; }
    std::optional<QString> error() const { return error_; }
    QString apiBaseURL() const { return apiBaseURL_; }
    // The bundle's "CFBundleShortVersionString", else "1.0.0"; read once at creation.
    QString currentVersion() const { return currentVersion_; }

    bool hasLatestVersionInfo() const { return latestVersionInfo_.has_value(); }
    QString latestVersion() const { return latestVersionInfo_ ? latestVersionInfo_->latestVersion : QString(); }
    QString recommendVersion() const { return latestVersionInfo_ ? latestVersionInfo_->recommendVersion : QString(); }
    QString requireVersion() const { return latestVersionInfo_ ? latestVersionInfo_->requireVersion : QString(); }
    bool hasError() const { return error_.has_value(); }
    QString errorText() const { return error_.value_or(QString()); }

    // Starts a check: GET apiBaseURL + "/app/version". Returns at once; the outcome lands in
    // the published fields. Checks started while another runs go on alongside it. A check fails
    // when the answer is longer than 64 KiB (it is not read to its end), when it has not ended
    // within the check deadline, or after more than `maximumRedirects` redirects.
    Q_INVOKABLE void checkForUpdates();

    // Compares dotted versions: -1 when a is lower than b, 0 when equal, 1 when higher.
    // Pieces that are not whole numbers are dropped; missing pieces count as 0.
    Q_INVOKABLE static int compareVersions(const QString& a, const QString& b);

signals:
    void latestVersionInfoChanged();
    void isLoadingChanged();
    void errorChanged();

private:
    // `givenUp`: why the check gave up on the answer itself (too long, too slow); absent when it
    // did not.
    void finishCheck(QNetworkReply* reply, const std::optional<QString>& givenUp);
    void setLatestVersionInfo(const std::optional<VersionInfo>& value);
    void setIsLoading(bool value);
    void setError(const std::optional<QString>& value);

    const QString apiBaseURL_;
    const QString currentVersion_;
    const std::chrono::milliseconds checkDeadline_;
    QNetworkAccessManager* network_;
    std::optional<VersionInfo> latestVersionInfo_;
    bool isLoading_ = false;
    std::optional<QString> error_;
};

}  // namespace tidewell
