// The COM port chooser: a list item whose options are the serial ports present.
#pragma once

#include <string>
#include <vector>

#include "PropertyItem.h"

class CNumberComProp : public CPropertyItem {
  public:
    CNumberComProp(const QString& name, const QString& value);
    ~CNumberComProp() override = default;

    // Rebuilds the options from the ports present and selects the first one
    // ("Нет портов" when there is none). Always true.
    virtual bool RefreshPorts();

    // Ports named on the command line, listed after the ports found.
    static void SetExtraPorts(std::vector<std::string> ports);
    static const std::vector<std::string>& ExtraPorts();
};
