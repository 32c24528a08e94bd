// Write: send the configuration to the connected module, I/O and system parameters
// first (block A), network parameters last (block B), both to the address the module
// has now; then move the PC port to the module's new settings, set the module's DCON
// checksum when it now speaks DCON, and address every later request to the new address.
//
// The GUI handler refuses with kWriteNoGridText (sending nothing) when its module grid was not
// built for the record's module type; otherwise it collects the grid into the record and calls
// WriteParams(line, record, <COM grid item 2 text>, op, apply). For a result that succeeded,
// `apply` does, in this order, before WriteParams sends the status text:
//   1. COM grid items through their value setters: 1 := speed, 3 := parity, 4 := stopBits,
//      5 := address, 6 := protocol, 7 := dconChecksum; enable item 7 when enableChecksumItem;
//   2. renew the reference value of every module grid item, drop all modified marks, redraw.
// On failure nothing is to be done: the message has been shown; the COM grid and the marks
// stay as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "model/ModuleParamRecord.h"
#include "ops/ModuleLine.h"
#include "ops/OpFailure.h"
#include "ops/Operator.h"

struct WriteResult {
    OpFailure failure = OpFailure::None;
    bool ok() const { return failure == OpFailure::None; }

    // What the COM link grid shows afterwards (set only on success).
    std::string speed;  // the speed the port was moved to, as decimal text
    std::string parity;
    std::string stopBits;
    std::int32_t address = 0;  // the address written to the module (register 20)
    std::string protocol;
    std::string dconChecksum;
    bool enableChecksumItem = false;  // the module now speaks DCON
};

using WriteApply = std::function<void(const WriteResult&)>;

inline constexpr const char* kWriteNoGridText =
    "Параметры модуля не заданы для его типа, запись невозможна. Выберите 'Соединить' или создайте новый "
    "набор параметров для этого типа модуля";
inline constexpr const char* kWriteDoneText = "Новые параметры записаны в модуль";
inline constexpr const char* kReconfigureFailedText =
    "Не удалось изменить параметры COM порта после изменения сетевых параметров модуля";
inline constexpr const char* kDconSendFailedText = "Не удалось отправить DCON сообщение модулю";

// Refuses with kWriteNoGridText and sends nothing when the record's module type has no layout.
WriteResult WriteParams(ModuleLine& line, const ModuleParamRecord& record, std::string_view comDataBits,
                        Operator& op, const WriteApply& apply = {});

// The total read time-out after a Write: 256 ms while the longest reply the program expects
// (the 57-byte parameter block) takes at most half of it on the line, else 0 so the port
// computes the total for 256 expected bytes.
int TotalTimeoutAfterWrite(int speed, int dataBits, int parityCode, int stopBitsCode);
