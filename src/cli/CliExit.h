// The exit status for the reason an operation stopped.
#pragma once

#include "cli/ExitCodes.h"
#include "ops/OpFailure.h"

int ExitCodeOf(OpFailure failure);
