// Write: send the record's configuration to the connected module and move the PC side of
// the line to the module's new network settings.
//
// Sends, to the address the module has now: registers 0 - 6 (block A: I/O and system
// parameters), then registers 20 - 25 (block B: address, speed index, parity, stop bits,
// protocol, DCON checksum), each as one write-multiple. Then reconfigures the port to the
// speed of the written index, the record's parity and stop bits and `dataBits` (the PC's own
// character length; the module has none to set), sets reply time-outs for 256 bytes, and when
// the module now speaks DCON sends "$AAH" with the new checksum setting and takes its reply.
// Every later Modbus request goes to the written address.
//
// Refuses with OpsMsg::WriteNoGrid, sending nothing, when the record's module type has no grid
// layout (its I/O fields were never shown). `apply` runs once, only on success, after all of
// the above and before the status text OpsMsg::WriteDone; it receives the line's new settings.
// On failure the one message has been shown; the record is never changed.
//
// When the reply to the network block (or to the DCON checksum command) is lost or garbled, the
// module is looked for with one probe at the new settings and then one at the old: found at the
// new ones, the Write goes on as if the reply had come (replyLostConfirmed); at the old ones, the
// reply's failure is reported and the port goes back; at neither, OpsMsg::WriteStranded (stranded).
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

    // The line's settings afterwards (set only on success).
    int speed = 0;  // the speed the port was moved to
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    std::int32_t address = 0;  // the address written to the module (register 20)
    Protocol protocol = Protocol::ModbusRtu;
    bool dconChecksum = false;
    bool enableChecksumItem = false;  // the module now speaks DCON
    // The reply to the network block (or to the DCON checksum command) was lost or garbled and
    // the module was then found answering at its new settings: the Write is done.
    bool replyLostConfirmed = false;
    // That reply was lost and the module answered at neither its new nor its old settings
    // (OpsMsg::WriteStranded shown; the port is back at the old settings).
    bool stranded = false;
    // The network block was written to the port: whatever failed afterwards (the port lost, the port unable
    // to follow), the module may hold its new settings.
    bool networkBlockSent = false;
    // The module was moved to a new speed or framing that the line's far end (a serial server
    // passing bytes) must be set to by hand: nothing can be read back until it is.
    bool serverMustFollow = false;
};

using WriteApply = std::function<void(const WriteResult&)>;

WriteResult WriteParams(ModuleLine& line, const ModuleParamRecord& record, int dataBits, Operator& op,
                        const WriteApply& apply = {});

// The total read time-out after a Write: 256 ms while the longest reply the program expects
// (the 57-byte parameter block) takes at most half of it on the line, else 0 so the port
// computes the total for 256 expected bytes.
int TotalTimeoutAfterWrite(int speed, int dataBits, Parity parity, StopBits stopBits);
