/*
 * Makes one id per protocol.def entry, in the table's order.
 */
#pragma once
#include "text/Message.h"

enum class ProtocolMsg : unsigned short {
#define QRT_MSG(id, ru, en) id,
#include "text/catalogue/protocol.def"
#undef QRT_MSG
};

MessageText Lookup(ProtocolMsg id);
