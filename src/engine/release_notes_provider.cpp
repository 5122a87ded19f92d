#include "engine/release_notes_provider.h"

#include "platform/cancellation.h"
#include "platform/http_get.h"
#include "engine/release_notes_decoding.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(releaseNotesLog, "zarvo.releasenotes")

bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}
} // namespace

QString trimmedReleaseNotes(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QString> releaseNotesText(const HttpResponse &response)
{
    if (!response.truncated) {
        std::optional<QString> text = decodeBody(response.contentType, response.body);
        if (text)
            *text = trimmedReleaseNotes(*text);
        return text;
    }
    std::optional<QString> start = decodeBodyStart(response.contentType, response.body);
    if (!start)
        return std::nullopt;
    // Cut after the last whole line; one line longer than the cap keeps what came of it.
    const qsizetype lineEnd = std::max(start->lastIndexOf(QLatin1Char('\n')), start->lastIndexOf(QLatin1Char('\r')));
    if (lineEnd >= 0)
        start->truncate(lineEnd);
    const QString kept = trimmedReleaseNotes(*start);
    const QString shortened = QStringLiteral("(release notes shortened)");
    return kept.isEmpty() ? shortened : kept + QLatin1Char('\n') + shortened;
}

ReleaseNotesNotifier::ReleaseNotesNotifier(state::Scope &scope, std::chrono::milliseconds transferTimeout)
    : m_scope(scope)
    , m_transferTimeout(transferTimeout)
{
}

ReleaseNotesNotifier::~ReleaseNotesNotifier()
{
    // A fetch that nobody will read ends now rather than when the server lets it.
    if (m_latestFetch)
        m_latestFetch->cancel();
}

QCoro::Task<std::optional<bool>> ReleaseNotesNotifier::getReleaseNotes(std::shared_ptr<const Cancellation> stop)
{
    QPointer<ReleaseNotesNotifier> self(this);
    if (m_latestFetch)
        m_latestFetch->cancel();
    const auto cancellation = std::make_shared<Cancellation>();
    m_latestFetch = cancellation;
    if (stop) {
        QObject::connect(stop.get(), &Cancellation::cancelled, cancellation.get(), &Cancellation::cancel);
        if (stop->isCancelled())
            cancellation->cancel();
    }
    const std::shared_ptr<HttpGet> http = m_scope.shared(httpGetProvider);
    // Named: g++ 12 destroys a braced temporary in a co_await expression twice.
    const HttpGetRequest request{address, maxBodyBytes, m_transferTimeout, cancellation};
    const std::optional<HttpResponse> response = co_await http->get(request);
    if (stop && stop->isCancelled())
        throw Stopped();
    // Broken off: `this` may be on its way out.
    if (cancellation->isCancelled() || !self || !response)
        co_return std::nullopt;
    if (response->status > 399)
        co_return false;
    const std::optional<QString> text = releaseNotesText(*response);
    if (!text)
        co_return std::nullopt;
    m_state.replace(*text, [this] { emit stateChanged(); });
    co_return true;
}

void ReleaseNotesNotifier::startGetReleaseNotes()
{
    // Nobody awaits this fetch: a failure is logged here rather than lost.
    getReleaseNotes().then([](std::optional<bool>) {},
                           [](const std::exception &error) { qCWarning(releaseNotesLog) << error.what(); });
}

const state::Provider<ReleaseNotesNotifier> releaseNotesProvider{
    "releaseNotesProvider", [](state::Scope &scope) { return std::make_shared<ReleaseNotesNotifier>(scope); }};
