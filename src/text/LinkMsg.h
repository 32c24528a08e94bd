/*
 * Makes one id per link.def entry, in the table's order.
 */
#pragma once
#include "text/Message.h"

enum class LinkMsg : unsigned short {
#define QRT_MSG(id, ru, en) id,
#include "text/catalogue/link.def"
#undef QRT_MSG
};

MessageText Lookup(LinkMsg id);
