#pragma once

#include "models/error_message.h"
#include "models/update_error.h"

#include <map>
#include <optional>

// The error catalogue: the texts for each kind of error that has an entry. Built once.
const std::map<ErrorType, ErrorMessage> &errorContent();

// The entry for a kind, or nothing for a kind without one.
const ErrorMessage *errorContentFor(ErrorType type);

// What the person is shown for an error: its kind's entry, whose instructions say what to do on
// this computer when the problem lies there; nothing for a kind without an entry.
std::optional<ErrorMessage> messageFor(const UpdateError &error);

// What is shown for an error whose kind has no entry (and no entry for `unknown` either).
ErrorMessage fallbackErrorMessage();

// What the person is shown for an error: messageFor, else the fallback.
ErrorMessage shownMessageFor(const UpdateError &error);

// "No devices found!": what the device list shows when it is empty, and what "Try again" ends in
// when it finds no Zarvo.
ErrorMessage noDevicesMessage();

// Where the installed package keeps the programs.
inline constexpr const char *packageProgramDirectory = "/usr/lib/zarvo-updater";
// Whether this program is the installed package's: its device rules are in place then.
bool runsFromThePackage();
// The permission error's texts: for the installed package, what to do now that its rules are in
// place; for a build from source, how to install the rules that come with it.
ErrorMessage permissionMessage(bool installedPackage);
