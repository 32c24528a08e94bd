/*
 * Directory changes restart a 300 ms timer, whose timeout emits devicesChanged(), so a burst gives
 * one signal.
 */
#include <QDir>
#include <QFileSystemWatcher>
#include <QTimer>

#include "DeviceWatcher.h"

namespace {
// Serial devices come and go as nodes of these directories (the second appears with the
// first USB adapter).
const char* const kDeviceDirs[] = {"/dev", "/dev/serial/by-id"};
}  // namespace

struct DeviceWatcher::Source {
    QFileSystemWatcher watcher;

    // Run again on each change: a directory can be watched only once it exists, and one removed
    // drops out of the watch.
    void watchPresent() {
        for (const char* dir : kDeviceDirs) {
            const QString d = QString::fromLatin1(dir);
            if (QDir(d).exists() && !watcher.directories().contains(d)) watcher.addPath(d);
        }
    }
};

DeviceWatcher::DeviceWatcher(QObject* parent)
    : QObject(parent), settle_(new QTimer(this)), source_(new Source) {
    settle_->setSingleShot(true);
    settle_->setInterval(300);
    connect(settle_, &QTimer::timeout, this, &DeviceWatcher::devicesChanged);
    source_->watchPresent();
    connect(&source_->watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) {
        source_->watchPresent();
        noticed();
    });
}

DeviceWatcher::~DeviceWatcher() {
    // Source has no QObject parent to delete it.
    delete source_;
}

void DeviceWatcher::noticed() {
    // Restarts a running timer: changes at 0 and 200 ms give one signal at 500 ms.
    settle_->start();
}
