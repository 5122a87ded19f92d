/*
 * Turns two optional fields into QVariants, invalid (undefined in QML) when the record or the
 * value is absent.
 */
#include "providers/update_status_ref.h"

QVariant UpdateStatusRef::retried() const
{
    if (!m_status || !m_status->error().retried())
        return {};
    return *m_status->error().retried();
}

QVariant UpdateStatusRef::stage() const
{
    if (!m_status || !m_status->stage())
        return {};
    return *m_status->stage();
}
