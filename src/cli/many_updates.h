#pragma once

#include "cli/held_firmware.h"
#include "cli/interruption.h"
#include "cli/io.h"
#include "cli/update_record.h"
#include "cli/update_watch.h"
#include "engine/plugged_zarvos.h"
#include "state/scope.h"

#include <QCoroTask>

namespace cli {

// Updates Zarvos one after another with one held firmware, for `update --all` and `station`:
// a line per Zarvo as it ends (or, with --json, its events with the device named in each), a
// line in the record, and the count.
class ManyUpdates
{
public:
    ManyUpdates(state::Scope &scope, const Invocation &invocation, Io &io, Interruption &interruption,
                HeldFirmware &firmware, UpdateRecord *record);

    // One Zarvo from start to end. How it ended.
    QCoro::Task<AttemptEnd::Kind> update(const PluggedZarvo &zarvo);

    int updated() const { return m_updated; }
    int failed() const { return m_failed; }
    // "3 updated, 1 failed"
    QString count() const;
    // The count as the run's last line (or its `summary` event), and the exit code: 0 when all
    // were updated, 4 when any failed, 130 when interrupted.
    int finish(bool interrupted);

private:
    state::Scope &m_scope;
    const Invocation &m_invocation;
    Io &m_io;
    Interruption &m_interruption;
    HeldFirmware &m_firmware;
    UpdateRecord *m_record;
    int m_updated = 0;
    int m_failed = 0;
};

// A Zarvo as the lines name it: "/dev/ttyACM0 (USB 1-2, serial ZV0001)", "the boot loader at USB 1-2".
QString describe(const PluggedZarvo &zarvo);

} // namespace cli
