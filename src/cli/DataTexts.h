// Texts that --json carries as data: scripts compare them, so they are the catalogue's source
// (Russian) texts whatever the language of the run, while the human output shows the same things
// in the run's language.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "model/GridLayout.h"

// The description of a module type (the unknown-type text for a code without one).
std::string_view TypeDescriptionData(int moduleType);
// The description of a module found without its identity (a DCON module in a scan).
std::string_view UnidentifiedDescriptionData();
// The description of a device that answered the scan's probe with Modbus exception `exception`.
std::string DeviceExceptionDescriptionData(int exception);
// The group and item names of position `pos` in the module grid of the type; empty when there is
// no such item.
std::pair<std::string, std::string> GridNamesData(int moduleType, GridPos pos);
