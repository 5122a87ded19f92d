#include "engine/release_notes_provider.h"

#include "platform/http_get.h"

#include <QLoggingCategory>
#include <QPointer>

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

ReleaseNotesNotifier::ReleaseNotesNotifier(state::Scope &scope)
    : m_scope(scope)
{
}

QCoro::Task<std::optional<bool>> ReleaseNotesNotifier::getReleaseNotes()
{
    QPointer<ReleaseNotesNotifier> self(this);
    const std::shared_ptr<HttpGet> http = m_scope.shared(httpGetProvider);
    const std::optional<HttpResponse> response = co_await http->get(address);
    if (!self || !response)
        co_return std::nullopt;
    if (response->status > 399)
        co_return false;
    const std::optional<QString> text = decodeBody(response->contentType, response->body);
    if (!text)
        co_return std::nullopt;
    m_state.replace(trimmedReleaseNotes(*text), [this] { emit stateChanged(); });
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
