// The system's notice that serial devices came or went, as one signal after they have
// settled (devices appear in steps). The one file of the application that differs between
// systems: DeviceWatcher_posix.cpp watches the device directories, DeviceWatcher_win32.cpp
// takes the window system's device-change message.
#pragma once

#include <QObject>

class QTimer;

class DeviceWatcher : public QObject {
    Q_OBJECT

  public:
    explicit DeviceWatcher(QObject* parent = nullptr);
    ~DeviceWatcher() override;

  signals:
    void devicesChanged();

  private:
    void noticed();  // a change seen: devicesChanged() once they have settled

    QTimer* settle_ = nullptr;
    struct Source;
    Source* source_ = nullptr;
};
