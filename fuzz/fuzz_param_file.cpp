// Any bytes as a parameter file: the reader must either take the whole file, with every
// value it read valid and the record writing back to a file that reads the same, or refuse
// it with a message and leave the record untouched.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "file/ParamFile.h"
#include "model/FieldValue.h"
#include "model/RegisterMap.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool Same(const ModuleParamRecord& a, const ModuleParamRecord& b) {
    for (FieldRef f : AllFields()) {
        if (!(a.at(f) == b.at(f))) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ModuleParamRecord record;
    record.at(field::dataBits) = std::string("7");
    record.at(field::safe(3)) = std::string("Включен");
    const ModuleParamRecord before = record;
    std::string error;
    if (!DeserializeRecord(data, size, record, error)) {
        Check(!error.empty());
        Check(Same(record, before));
        return 0;
    }
    Check(error.empty());
    // Never read from a file, so never changed by one.
    Check(record.at(field::dataBits) == before.at(field::dataBits));
    for (FieldRef f : AllFields()) {
        if (f == field::dataBits) continue;
        std::string why;
        // Fields outside the file's type part keep valid factory values, so every field checks.
        Check(ValidateFieldValue(f, record.at(f), why));
    }
    const auto bytes = SerializeRecord(record);
    ModuleParamRecord again;
    Check(DeserializeRecord(bytes.data(), bytes.size(), again, error));
    Check(SerializeRecord(again) == bytes);
    // What a valid file holds encodes without wrapping.
    const auto a = EncodeBlockA(record);
    Check((a[3] & 0xFF) == WatchdogTimeoutTenths(record.real(field::watchdogTimeout)));
    Check(record.real(field::watchdogTimeout) * 10.0f < 256.0f);
    (void)EncodeBlockB(record);
    return 0;
}
