#pragma once

#include "models/error_message.h"
#include "models/update_error.h"

#include <map>

// The error catalogue: the texts for each kind of error that has an entry. Built once.
const std::map<ErrorType, ErrorMessage> &errorContent();

// The entry for a kind, or nothing for a kind without one.
const ErrorMessage *errorContentFor(ErrorType type);
