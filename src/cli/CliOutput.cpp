#include "cli/CliOutput.h"

#include <unistd.h>

namespace {
std::FILE* out = stdout;
}

void SeparateCliOutput() {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0) return;
    std::FILE* f = fdopen(saved, "w");
    if (!f) {
        close(saved);
        return;
    }
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fclose(f);
        return;
    }
    out = f;
}

std::FILE* CliOut() {
    return out;
}
