/*
 * Prints both kinds of text through ValidUtf8Text, so malformed bytes reach stderr as \x escapes.
 */
#include "cli/CliOperator.h"

#include <cstdio>

#include "cli/CliOutput.h"

void CliOperator::message(std::string_view text) {
    std::fprintf(stderr, "%s\n", ValidUtf8Text(text).c_str());
}

void CliOperator::status(std::string_view text) {
    std::fprintf(stderr, "%s\n", ValidUtf8Text(text).c_str());
}
