#include "PortSharer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

PortSharer::PortSharer(const std::string& device, const std::string& name) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        prctl(PR_SET_NAME, name.c_str());
        // Nothing of the test's own comes along (a terminal's master side would make this child
        // look like the program serving it): the device is all it holds.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != ready[1]) close(fd);
        }
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const char status = fd >= 0 ? '1' : '0';
        (void)!write(ready[1], &status, 1);
        close(ready[1]);
        for (;;) pause();
    }
    close(ready[1]);
    char status = '0';
    pollfd p{ready[0], POLLIN, 0};
    if (pid_ > 0 && poll(&p, 1, 10000) == 1 && read(ready[0], &status, 1) == 1) holding_ = status == '1';
    close(ready[0]);
}

PortSharer::~PortSharer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}
