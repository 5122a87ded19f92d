#pragma once

#include <QString>

#include <memory>

// Marks a folder as in use by this process for as long as the object lives. The mark goes with
// the process however it ends, so that a later run can tell a folder left by a process that no
// longer runs (killed while it held a firmware file) from one that is still in use.
class FolderClaim
{
public:
    virtual ~FolderClaim() = default;

    // Claims a folder just made; nothing when it cannot be marked.
    static std::unique_ptr<FolderClaim> claim(const QString &folder);
};

enum class ClaimState {
    claimed,   // a running process holds it
    abandoned, // it was claimed, and its process has ended
    unmarked,  // it was never claimed (or by a program that did not mark its folders)
};

ClaimState claimStateOf(const QString &folder);
