#pragma once

#include "models/error_message.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// An error message as QML sees it: the immutable record, read through properties. QML properties
// hold it as `errorMessageRef`.
class ErrorMessageRef
{
    Q_GADGET
    QML_VALUE_TYPE(errorMessageRef)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QStringList instructions READ instructions CONSTANT)
    // The address text; null when the message has no link (an empty text is a link).
    Q_PROPERTY(QVariant link READ link CONSTANT)
    Q_PROPERTY(bool hasLink READ hasLink CONSTANT)

public:
    ErrorMessageRef() = default;
    explicit ErrorMessageRef(ErrorMessage message)
        : m_message(std::move(message))
    {
    }

    const std::optional<ErrorMessage> &message() const { return m_message; }

    QString title() const { return m_message ? m_message->title() : QString(); }
    QString subtitle() const { return m_message ? m_message->subtitle() : QString(); }
    QStringList instructions() const { return m_message ? m_message->instructions() : QStringList(); }
    bool hasLink() const { return m_message && m_message->link().has_value(); }
    QVariant link() const { return hasLink() ? QVariant(*m_message->link()) : QVariant(); }

private:
    std::optional<ErrorMessage> m_message;
};
