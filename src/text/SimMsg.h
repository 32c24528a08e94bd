/*
 * Makes one id per sim.def entry, in the table's order.
 */
#pragma once
#include "text/Message.h"

enum class SimMsg : unsigned short {
#define QRT_MSG(id, ru, en) id,
#include "text/catalogue/sim.def"
#undef QRT_MSG
};

MessageText Lookup(SimMsg id);
