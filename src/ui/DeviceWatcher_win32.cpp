#include <windows.h>
// after windows.h, which it needs
#include <dbt.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>

#include "DeviceWatcher.h"

// Windows broadcasts WM_DEVICECHANGE to every top-level window when a port arrives or is
// removed; the filter sees it for all of the application's windows.
struct DeviceWatcher::Source : QAbstractNativeEventFilter {
    explicit Source(DeviceWatcher* owner) : owner(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_DEVICECHANGE &&
            (msg->wParam == DBT_DEVICEARRIVAL || msg->wParam == DBT_DEVICEREMOVECOMPLETE ||
             msg->wParam == DBT_DEVNODES_CHANGED))
            owner->noticed();
        return false;  // others may want it too
    }

    DeviceWatcher* owner;
};

DeviceWatcher::DeviceWatcher(QObject* parent)
    : QObject(parent), settle_(new QTimer(this)), source_(new Source(this)) {
    settle_->setSingleShot(true);
    settle_->setInterval(300);
    connect(settle_, &QTimer::timeout, this, &DeviceWatcher::devicesChanged);
    QCoreApplication::instance()->installNativeEventFilter(source_);
}

DeviceWatcher::~DeviceWatcher() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(source_);
    delete source_;
}

void DeviceWatcher::noticed() {
    settle_->start();
}
