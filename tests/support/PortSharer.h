// A second program on the port: a child process that opens a device read-write without any lock
// (as a terminal program or a logger left open does) and keeps it open until the object goes.
#pragma once

#include <sys/types.h>

#include <string>

class PortSharer {
  public:
    // `name` becomes the child's command name (at most 15 bytes), as other programs see it.
    PortSharer(const std::string& device, const std::string& name);
    ~PortSharer();
    PortSharer(const PortSharer&) = delete;
    PortSharer& operator=(const PortSharer&) = delete;

    // True once the child has the device open.
    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};
