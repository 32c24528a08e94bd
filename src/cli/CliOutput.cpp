#include "cli/CliOutput.h"

#include <string_view>

std::FILE* CliOut() {
    return stdout;
}

std::unique_ptr<ModuleLine> MakeCliLine() {
    auto line = std::make_unique<ModuleLine>();
    line->port.SetDiagnosticSink([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    });
    return line;
}
