#include "cli/CliTrace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "file/FolderFile.h"
#include "ops/TraceFormat.h"
#include "text/CliMsg.h"

namespace {

class CliTraceWriter final : public ExchangeObserver {
  public:
    ~CliTraceWriter() override {
        if (file) std::fclose(file);
    }

    bool open(const LinkOptions& options, std::string& error) {
        toStderr = options.trace;
        // Several lines share the one writer: the file is opened for the first.
        if (!options.traceFile.empty() && !file) {
            path = options.traceFile;
            file = OpenUtf8File(options.traceFile, "a");
            if (!file) {
                error = Text(CliMsg::TraceOpenFailed, options.traceFile, std::strerror(errno));
                return false;
            }
        }
        return true;
    }

    void OnExchange(const ExchangeEntry& entry) override {
        // Lines worked at once report from their own threads.
        std::lock_guard lock(mutex);
        // Flushed per entry: a run cut short by Ctrl+C or a lost port keeps what it saw.
        if (toStderr) {
            std::fprintf(stderr, "%s\n", TraceLine(entry, false).c_str());
            std::fflush(stderr);
        }
        if (file) {
            errno = 0;
            const std::string line = TraceLine(entry, true) + "\n";
            const bool written =
                std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fflush(file) == 0;
            if (!written && !failed) {
                const int err = errno;
                const std::string why = err == ENOSPC ? Text(CliMsg::DiskFull) : std::strerror(err);
                std::fprintf(stderr, "qrt-cli: %s\n", Text(CliMsg::TraceWriteFailed, path, why).c_str());
                failed = true;
            }
        }
    }

    std::atomic<bool> failed{false};

  private:
    std::mutex mutex;
    bool toStderr = false;
    std::FILE* file = nullptr;
    std::string path;
};

// One per run, alive until exit, so that it outlasts every line it watches.
CliTraceWriter& Writer() {
    static CliTraceWriter writer;
    return writer;
}

}  // namespace

bool CliTraceFailed() {
    return Writer().failed;
}

bool StartCliTrace(ModuleLine& line, const LinkOptions& options, std::string& error) {
    if (!options.trace && options.traceFile.empty()) return true;
    CliTraceWriter& writer = Writer();
    if (!writer.open(options, error)) return false;
    line.SetObserver(&writer);
    return true;
}
