// The words of a failure that reaches the error trap or an answer for
// scripts: the plain line for stderr, with the program's own words where the
// layer that failed left none.
#pragma once

#include <string>

#include "platform/failure.h"

namespace tabula::shell {

// Failure::Describe(), the program's words put in for a record of the
// player file that is out of range or missing (the index does not match).
std::string FailureLine(const platform::Failure& failure);

}  // namespace tabula::shell
