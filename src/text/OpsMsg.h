/*
 * Makes one id per ops.def entry, in the table's order.
 */
#pragma once
#include "text/Message.h"

enum class OpsMsg : unsigned short {
#define QRT_MSG(id, ru, en) id,
#include "text/catalogue/ops.def"
#undef QRT_MSG
};

MessageText Lookup(OpsMsg id);
