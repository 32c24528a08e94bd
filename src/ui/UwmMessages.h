// The program's own window messages. The three addressed to the frame are direct
// calls (FrameLink); the three posted by workers travel as events of these types.
#pragma once

#include <QEvent>
#include <QString>

namespace uwm {
inline constexpr int kSetConnected = 0x139;
inline constexpr int kSearchDone = 0x13B;
inline constexpr int kSearchProgress = 0x13C;
inline constexpr int kSetParamsOpen = 0x143;
inline constexpr int kTestData = 0x146;
inline constexpr int kSetStatusText = 0x147;

constexpr QEvent::Type EventType(int message) {
    return static_cast<QEvent::Type>(QEvent::User + message);
}
}  // namespace uwm

// A posted message: everything it carries travels inside the event, so the worker
// that posted it may go on at once.
class UwmEvent : public QEvent {
  public:
    UwmEvent(int message, long long lParam, QString text = {})
        : QEvent(uwm::EventType(message)), message_(message), lParam_(lParam), text_(std::move(text)) {}
    int message() const { return message_; }
    long long lParam() const { return lParam_; }
    const QString& text() const { return text_; }

  private:
    int message_;
    long long lParam_;
    QString text_;
};
