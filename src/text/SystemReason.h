#pragma once
// Why the system refused something (an errno value), in the run's language: the catalogue's words
// for the common cases (no such file, permission denied, busy, no such device), else the system's
// own text, in the run's language where the system has it.
#include <string>

std::string SystemReasonText(int error);
