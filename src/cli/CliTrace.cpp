#include "cli/CliTrace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ops/TraceFormat.h"

namespace {

class CliTraceWriter final : public ExchangeObserver {
  public:
    ~CliTraceWriter() override {
        if (file) std::fclose(file);
    }

    bool open(const LinkOptions& options, std::string& error) {
        toStderr = options.trace;
        if (!options.traceFile.empty()) {
            file = std::fopen(options.traceFile.c_str(), "a");
            if (!file) {
                error = "не удалось открыть файл журнала обмена " + options.traceFile + ": " +
                        std::strerror(errno);
                return false;
            }
        }
        return true;
    }

    void OnExchange(const ExchangeEntry& entry) override {
        // Flushed per entry: a run cut short by Ctrl+C or a lost port keeps what it saw.
        if (toStderr) {
            std::fprintf(stderr, "%s\n", TraceLine(entry, false).c_str());
            std::fflush(stderr);
        }
        if (file) {
            std::fprintf(file, "%s\n", TraceLine(entry, true).c_str());
            std::fflush(file);
        }
    }

  private:
    bool toStderr = false;
    std::FILE* file = nullptr;
};

}  // namespace

bool StartCliTrace(ModuleLine& line, const LinkOptions& options, std::string& error) {
    if (!options.trace && options.traceFile.empty()) return true;
    // One per run, alive until exit, so that it outlasts every line it watches.
    static CliTraceWriter writer;
    if (!writer.open(options, error)) return false;
    line.SetObserver(&writer);
    return true;
}
