// kvr-sim as a child process for the GUI tests, and a line without any module on it.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "Pty.h"
#include "SimProcess.h"

class QSocketNotifier;

// The shared kvr-sim child process seen through Qt types, with waits that keep the event
// loop turning.
class SimModule {
  public:
    explicit SimModule(const QStringList& args = {});
    ~SimModule();
    SimModule(const SimModule&) = delete;
    SimModule& operator=(const SimModule&) = delete;

    bool started() const { return !path_.isEmpty(); }
    // The port the module serves.
    const QString& path() const { return path_; }
    // The module's state as it wrote it last (empty before the first write).
    QJsonObject state() const;
    // Polls the state until `ok` holds; false after a generous deadline.
    bool waitForState(const std::function<bool(const QJsonObject&)>& ok) const;
    // How many logged requests begin with these hex bytes ("01 10").
    int requestsStartingWith(const QString& hex) const;

  private:
    SimProcess sim_;
    QString path_;
};

// A pseudo-terminal nobody answers on: a line without a module.
class SilentLine {
  public:
    SilentLine();
    ~SilentLine();
    SilentLine(const SilentLine&) = delete;
    SilentLine& operator=(const SilentLine&) = delete;
    bool ok() const { return pty_.IsOpen(); }
    const QString& path() const { return path_; }

  private:
    Pty pty_;
    QString path_;
    // What the program sends is read and dropped, so the line never fills up.
    std::unique_ptr<QSocketNotifier> drain_;
};
