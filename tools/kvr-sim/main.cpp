// kvr-sim: a simulated KVR module on a pseudo-terminal or a real serial port.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "InputSource.h"
#include "ModuleModel.h"
#include "NetListener.h"
#include "QrtVersion.h"
#include "SimOptions.h"
#include "SimPort.h"
#include "Simulator.h"
#include "text/SimMsg.h"

namespace {

SignalFlags gFlags;

void OnStop(int) {
    gFlags.stop = 1;
}
void OnDump(int) {
    gFlags.dump = 1;
}

}  // namespace

int main(int argc, char** argv) {
    SetLang(SystemLang());
    SimOptions options;
    std::string error;
    switch (ParseOptions(argc, argv, options, error)) {
        case ParseOutcome::Help:
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        case ParseOutcome::Version:
            std::printf("kvr-sim %s\n", kQrtVersion);
            return 0;
        case ParseOutcome::Error:
            std::fprintf(stderr, "kvr-sim: %s\n", error.c_str());
            return 2;
        case ParseOutcome::Run:
            break;
    }

    // The signals are held back except while the loop waits, so none is lost between a check
    // of the flags and the wait.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGUSR1);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &held, &waitMask);
    struct sigaction stop {};
    stop.sa_handler = OnStop;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    struct sigaction dump {};
    dump.sa_handler = OnDump;
    sigaction(SIGUSR1, &dump, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // --realtime paces replies by sleeping a character time or a few at a time; the default
    // slack of 50 us per wake-up would add up to a noticeable share at 230400 bit/s.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    ModuleModel model(options.type, options.name, options.firmware, options.line);
    InputSource inputs;
    if (!inputs.Configure(options, model.Inputs(), error)) {
        std::fprintf(stderr, "kvr-sim: %s\n", error.c_str());
        return 1;
    }

    SimPort port;
    NetListener listener;
    if (options.device.empty()) {
        if (!port.CreatePty(options.line, error)) {
            std::fprintf(stderr, "kvr-sim: %s\n", error.c_str());
            return 1;
        }
        // The link first: whoever reads the path may go straight for the link.
        if (!options.link.empty() && !port.CreateLink(options.link, error)) {
            std::fprintf(stderr, "kvr-sim: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", port.PeerPath().c_str());
        if (options.listen.port != 0) {
            if (!listener.Start(options.listen, port.PeerPath(), SpeedOf(options.line), error)) {
                std::fprintf(stderr, "kvr-sim: %s\n", error.c_str());
                return 1;
            }
            std::printf("%s\n", listener.Url().c_str());
        }
        std::fflush(stdout);
    } else {
        if (!port.OpenDevice(options.device, options.line, error)) {
            std::fprintf(stderr, "kvr-sim: %s\n", error.c_str());
            return 1;
        }
        // The same first line as with a pty: whoever started us knows we are ready.
        std::printf("%s\n", port.PeerPath().c_str());
        std::fflush(stdout);
    }
    if (options.log) {
        const LineSettings& l = options.line;
        std::fprintf(
            stderr, "kvr-sim: %s\n",
            Text(SimMsg::Started, options.type, options.name, options.firmware, ShownProtocol(l.protocol),
                 l.address, SpeedOf(l), ShownParity(l.parity), StopBitsName(l.stopBits), port.PeerPath())
                .c_str());
    }

    Simulator simulator(options, port, model, inputs);
    const int status = simulator.Run(gFlags, waitMask);
    listener.Stop();
    port.RemoveLink();
    return status;
}
