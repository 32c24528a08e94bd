// UWM_TEST_DATA: a poll cycle's result, posted by the worker to the test dialog. The event
// carries the values themselves, so the worker may go on at once.
#pragma once

#include <QEvent>

#include "ops/TestPoll.h"

class TestDataEvent : public QEvent {
  public:
    static constexpr int kMessage = 0x146;
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + kMessage);

    explicit TestDataEvent(const TestSample& sample) : QEvent(kType), sample_(sample) {}
    const TestSample& sample() const { return sample_; }
    // lParam of the message: 1 when the whole cycle succeeded.
    long long lParam() const { return sample_.ok ? 1 : 0; }

  private:
    TestSample sample_;
};
