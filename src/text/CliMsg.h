/*
 * Makes one id per cli.def entry, in the table's order.
 */
#pragma once
#include "text/Message.h"

enum class CliMsg : unsigned short {
#define QRT_MSG(id, ru, en) id,
#include "text/catalogue/cli.def"
#undef QRT_MSG
};

MessageText Lookup(CliMsg id);
