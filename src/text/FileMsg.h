/*
 * Makes one id per file.def entry, in the table's order.
 */
#pragma once
#include "text/Message.h"

enum class FileMsg : unsigned short {
#define QRT_MSG(id, ru, en) id,
#include "text/catalogue/file.def"
#undef QRT_MSG
};

MessageText Lookup(FileMsg id);
