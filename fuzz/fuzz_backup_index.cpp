// Any bytes as a backup's index.csv: the reader takes it or refuses it with a message and no
// rows, and no row it takes names a file outside the folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ops/LineBackup.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<BackupEntry> entries;
    std::string error;
    if (!ParseBackupIndex(text, "index.csv", entries, error)) {
        Check(!error.empty() && entries.empty());
        return 0;
    }
    for (const BackupEntry& e : entries) {
        Check(e.file.find_first_of("/\\:") == std::string::npos && e.file != "..");
        Check(e.address >= 0 && e.speed >= 0);
    }
    return 0;
}
