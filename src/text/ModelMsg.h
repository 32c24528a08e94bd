/*
 * Makes one id per model.def entry, in the table's order.
 */
#pragma once
#include "text/Message.h"

enum class ModelMsg : unsigned short {
#define QRT_MSG(id, ru, en) id,
#include "text/catalogue/model.def"
#undef QRT_MSG
};

MessageText Lookup(ModelMsg id);
