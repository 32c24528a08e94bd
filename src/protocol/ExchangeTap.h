// The point where a master hands its frames to the observer. One per master; used on the
// thread of the exchange only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/ExchangeObserver.h"

class ExchangeTap {
  public:
    explicit ExchangeTap(TraceProtocol protocol) : protocol(protocol) {}

    void SetObserver(ExchangeObserver* o) {
        observer = o;
        pending = false;
    }
    bool Listening() const { return observer != nullptr; }

    // A request written (written false: the port refused it).
    void Sent(const TraceContext& context, const std::uint8_t* bytes, std::size_t length, bool written);
    // What a read after it returned, judged; a read with no request outstanding that brought
    // nothing is not traffic and makes no entry.
    void Received(const TraceContext& context, const std::uint8_t* bytes, int length, TraceOutcome outcome);
    // An answer the line set aside as belonging to an earlier request: shown as stale, and the
    // request outstanding stays so.
    void Dropped(const std::uint8_t* bytes, std::size_t length);

  private:
    ExchangeObserver* observer = nullptr;
    TraceProtocol protocol;
    bool pending = false;  // a request has been written and its read has not come yet
    std::int64_t sentAtUs = 0;
};
