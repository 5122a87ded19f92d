#pragma once

#include <QString>

#include <optional>

// The words that head an update stage, the same on the update screen and on zarvo-cli's progress
// lines ("Preparing update..."); none for a text that names no stage.
std::optional<QString> stageHeading(const QString &stage);
