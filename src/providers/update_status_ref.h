/*
 * Wraps a status pointer as a QML value whose getters tolerate null: a default-constructed one
 * reads as code 0, an empty type, progress 0 and undefined for both optionals.
 */
#pragma once

#include "models/update_status.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// An update status as QML sees it: the one immutable record, read through properties.
class UpdateStatusRef
{
    // A gadget has no signals, so a changed status reaches QML only as a new value.
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(qint64 code READ code CONSTANT)
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QVariant retried READ retried CONSTANT)
    Q_PROPERTY(double progress READ progress CONSTANT)
    Q_PROPERTY(QVariant stage READ stage CONSTANT)

public:
    UpdateStatusRef() = default;
    explicit UpdateStatusRef(UpdateStatusPtr status)
        : m_status(std::move(status))
    {
    }

    const UpdateStatusPtr &status() const { return m_status; }

    // Zero also stands for no record; status() tells the two apart.
    qint64 code() const { return m_status ? m_status->error().code() : 0; }
    QString type() const { return m_status ? errorTypeText(m_status->error().type()) : QString(); }
    QVariant retried() const;
    double progress() const { return m_status ? m_status->progress() : 0.0; }
    QVariant stage() const;

private:
    UpdateStatusPtr m_status;
};
