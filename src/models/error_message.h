/*
 * Holds the texts of one error as a value that is set in the constructor and then only read.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The texts that explain one kind of error to the user. Immutable.
class ErrorMessage
{
public:
    // The texts are taken by value and moved into the members, so temporaries are not copied.
    // Without a link argument, link() is an empty optional.
    ErrorMessage(QString title, QString subtitle, QStringList instructions, std::optional<QString> link = std::nullopt)
        : m_title(std::move(title))
        , m_subtitle(std::move(subtitle))
        , m_instructions(std::move(instructions))
        , m_link(std::move(link))
    {
    }

    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }
    const QStringList &instructions() const { return m_instructions; }
    const std::optional<QString> &link() const { return m_link; }

private:
    QString m_title;
    QString m_subtitle;
    QStringList m_instructions;
    std::optional<QString> m_link;
};
