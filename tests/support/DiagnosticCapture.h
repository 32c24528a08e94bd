// What a serial port object sends to its diagnostics sink, collected for a test to check.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "link/BusLine.h"

class DiagnosticCapture {
  public:
    DiagnosticCapture() = default;
    explicit DiagnosticCapture(BusLine& port) { Attach(port); }

    // From now on the port's diagnostic lines land here (also after this object is gone).
    void Attach(BusLine& port) {
        port.SetDiagnosticSink([state = state_](std::string_view text) {
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->text.append(text);
        });
    }
    std::string Text() const {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->text;
    }

  private:
    struct State {
        std::mutex mutex;
        std::string text;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
