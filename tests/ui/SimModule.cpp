#include "SimModule.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTest>

namespace {
// The machine may be busy with other tests: waits are generous.
constexpr int kStartMs = 20000;
constexpr int kStateMs = 15000;
}  // namespace

SimModule::SimModule(const QStringList& args) {
    QStringList all = args;
    all << QStringLiteral("--log") << QStringLiteral("--state-file")
        << dir_.filePath(QStringLiteral("state.json"));
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("log.txt")));
    process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(QStringLiteral(QRT_BINARY_DIR "/tools/kvr-sim/kvr-sim"), all);
    if (!process_.waitForStarted(kStartMs)) return;
    QDeadlineTimer deadline(kStartMs);
    while (!process_.canReadLine() && !deadline.hasExpired())
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    if (process_.canReadLine()) path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

SimModule::~SimModule() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(kStartMs)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QJsonObject SimModule::state() const {
    QFile f(dir_.filePath(QStringLiteral("state.json")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

bool SimModule::waitForState(const std::function<bool(const QJsonObject&)>& ok) const {
    return QTest::qWaitFor([&] { return ok(state()); }, kStateMs);
}

int SimModule::requestsStartingWith(const QString& hex) const {
    QFile f(dir_.filePath(QStringLiteral("log.txt")));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QString log = QString::fromLocal8Bit(f.readAll());
    return static_cast<int>(log.count(QStringLiteral("] rx  ") + hex + QLatin1Char(' ')));
}

SilentLine::SilentLine() {
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    // The program opens the line by its name, as it would an adapter. The slave stays open
    // here too, so the master never sees a hang-up between the program's opens.
    path_ = QString::fromLocal8Bit(name);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    drain_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(drain_.get(), &QSocketNotifier::activated, [fd = master_] {
        char buf[256];
        while (read(fd, buf, sizeof buf) > 0) {
        }
    });
}

SilentLine::~SilentLine() {
    drain_.reset();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}
