// Why the system refused a file, as the person reads it ("нет места на диске").
#pragma once

#include <string>

#ifdef _WIN32
std::string FileErrorReason(unsigned long error);  // GetLastError()
#else
std::string FileErrorReason(int error);  // errno
#endif
