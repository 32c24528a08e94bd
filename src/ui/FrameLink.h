// What the form may tell the frame: the three synchronous frame messages.
#pragma once

#include <QString>

class FrameLink {
  public:
    virtual ~FrameLink() = default;
    virtual void setConnected(bool connected) = 0;        // UWM_SET_CONNECTED
    virtual void setParamsOpen(bool open) = 0;            // UWM_SET_PARAMS_OPEN
    virtual void setStatusText(const QString& text) = 0;  // UWM_SET_STATUS_TEXT
    // The form's own reasons to offer a command changed (a scan started or ended).
    virtual void updateCommands() {}
};
