/*
 * With an observer set, turns a master's writes and reads into time-stamped entries. Sent marks a
 * request outstanding and keeps its time; the next Received measures the latency from it and
 * clears the mark, while Dropped leaves both alone.
 */
#include "protocol/ExchangeTap.h"

void ExchangeTap::Sent(const TraceContext& context, const std::uint8_t* bytes, std::size_t length,
                       bool written) {
    if (!observer) return;
    ExchangeEntry e;
    e.timeUs = trace::NowUs();
    e.wallTimeMs = trace::WallNowMs();
    e.protocol = protocol;
    e.direction = TraceDirection::Sent;
    e.outcome = written ? TraceOutcome::Ok : TraceOutcome::PortLost;
    e.context = context;
    e.bytes.assign(bytes, bytes + length);
    // After a refused write nothing is outstanding, so bytes read next are shown as stale and an
    // empty read makes no entry.
    pending = written;
    sentAtUs = e.timeUs;
    observer->OnExchange(e);
}

void ExchangeTap::Dropped(const std::uint8_t* bytes, std::size_t length) {
    if (!observer) return;
    ExchangeEntry e;
    e.timeUs = trace::NowUs();
    e.wallTimeMs = trace::WallNowMs();
    e.protocol = protocol;
    e.direction = TraceDirection::Received;
    e.outcome = TraceOutcome::Stale;
    e.bytes.assign(bytes, bytes + length);
    observer->OnExchange(e);
}

void ExchangeTap::Received(const TraceContext& context, const std::uint8_t* bytes, int length,
                           TraceOutcome outcome) {
    if (!observer) return;
    // A negative length would put the end of the copied range before its start.
    if (length < 0) length = 0;
    if (!pending && length == 0) return;
    ExchangeEntry e;
    e.timeUs = trace::NowUs();
    e.wallTimeMs = trace::WallNowMs();
    e.protocol = protocol;
    e.direction = TraceDirection::Received;
    e.outcome = pending ? outcome : TraceOutcome::Stale;
    e.latencyUs = pending ? e.timeUs - sentAtUs : -1;
    e.context = context;
    e.bytes.assign(bytes, bytes + length);
    pending = false;
    observer->OnExchange(e);
}
