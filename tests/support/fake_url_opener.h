#pragma once

#include "ui/url_opener.h"

#include <QList>
#include <QUrl>

// Records every address it is handed, and answers with a chosen success flag.
class FakeUrlOpener : public UrlOpener
{
public:
    explicit FakeUrlOpener(bool answer = true)
        : m_answer(answer)
    {
    }

    bool openUrl(const QUrl &url) override
    {
        m_opened.append(url);
        return m_answer;
    }

    const QList<QUrl> &opened() const { return m_opened; }

private:
    bool m_answer;
    QList<QUrl> m_opened;
};
