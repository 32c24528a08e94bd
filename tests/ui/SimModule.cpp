#include "SimModule.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTest>

namespace {

// The machine may be busy with other tests: waits are generous.
constexpr int kStateMs = 15000;

std::vector<std::string> Utf8(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

}  // namespace

SimModule::SimModule(const QStringList& args)
    : sim_(Utf8(args)), path_(QString::fromStdString(sim_.path())) {}

SimModule::~SimModule() {
    if (sim_.pid() <= 0) return;
    // A module that crashed or failed to end cleanly fails the test it served.
    if (const int status = sim_.stop(); status != 0)
        QTest::qFail(qPrintable(QStringLiteral("kvr-sim ended with status %1").arg(status)), __FILE__,
                     __LINE__);
}

QJsonObject SimModule::state() const {
    QFile f(QString::fromStdString(sim_.statePath()));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

bool SimModule::waitForState(const std::function<bool(const QJsonObject&)>& ok) const {
    return QTest::qWaitFor([&] { return ok(state()); }, kStateMs);
}

int SimModule::requestsStartingWith(const QString& hex) const {
    return sim_.requestsStartingWith(hex.toStdString());
}

SilentLine::SilentLine() {
    if (!pty_.IsOpen()) return;
    // The program opens the line by its name, as it would an adapter. The slave stays open
    // in pty_ too, so the master never sees a hang-up between the program's opens.
    path_ = QString::fromStdString(pty_.Path());
    const int master = pty_.MasterFd();
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    drain_ = std::make_unique<QSocketNotifier>(master, QSocketNotifier::Read);
    QObject::connect(drain_.get(), &QSocketNotifier::activated, [master] {
        char buf[256];
        while (read(master, buf, sizeof buf) > 0) {
        }
    });
}

SilentLine::~SilentLine() {
    // The notifier goes before the terminal it watches.
    drain_.reset();
}
