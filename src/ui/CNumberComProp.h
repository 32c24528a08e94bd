// The COM port chooser: a list item whose options are the serial ports present and the last few
// lines on the network that were typed (a URL: tcp://, rfc2217://, modbus-tcp://). The value is
// the device path or the URL the line is opened with; the list shows what each port is.
#pragma once

#include <QCoreApplication>
#include <functional>
#include <string>
#include <vector>

#include "PropertyItem.h"
#include "link/serialports.h"

class CNumberComProp : public CPropertyItem {
    Q_DECLARE_TR_FUNCTIONS(CNumberComProp)

  public:
    // The value while no port is there. It names no device, whatever the language: the line
    // refuses it as it refuses any text that is not a device path.
    static constexpr const char* kNoPorts = "Нет портов";
    // What the item shows for it.
    static QString NoPortsText();

    CNumberComProp(const QString& name, const QString& value);
    ~CNumberComProp() override = default;

    // Rebuilds the options from the ports present. The chosen port stays chosen while it is
    // there, under whichever name its adapter came back; a port that is gone gives way to
    // the first one, and the notice says so. With no port chosen yet, the adapter chosen
    // last time is taken when it is present, else the first port ("Нет портов" when there
    // is none). Always true.
    virtual bool RefreshPorts();

    // While a scan or a test owns the line, a refresh only notes that the list is out of
    // date; the refresh runs once the hold has ended and the event loop is back.
    void holdPorts(bool held);
    bool portsHeld() const { return held_; }
    // Where the notice of a port that went away goes (the status bar).
    void setNotice(std::function<void(const QString&)> notice) { notice_ = std::move(notice); }

    // What the last refresh found about a port; nullptr for a name it did not list.
    const SerialPortInfo* portInfo(const std::string& path) const;

    QString shownText() const override;
    QString optionLabel(const std::string& option) const override;
    QString optionToolTip(const std::string& option) const override;
    bool onUpdateValue(const QString& editorText) override;
    QVariant data(int column, int role) const override;

    // The network lines typed last, newest first, as kept between runs (at most kRecentUrls).
    static constexpr int kRecentUrls = 5;
    static QStringList RecentUrls();

    // Ports named on the command line, listed before the ports found.
    static void SetExtraPorts(std::vector<std::string> ports);
    static const std::vector<std::string>& ExtraPorts();
    // Where the ports are looked for; the tests give a tree of their own.
    static void SetPortRoots(SerialPortRoots roots);

  private:
    void refreshWhenShown();

    std::vector<SerialPortInfo> ports_;
    std::function<void(const QString&)> notice_;
    bool held_ = false;
    bool stale_ = false;
};
