// The CSV cells of the commissioning report and the traffic log: texts from the line or a file
// are data in a spreadsheet, never a formula, a line break or a terminal command.
#include <gtest/gtest.h>

#include <string>

#include "ops/CsvWriter.h"

namespace {

TEST(CsvCell, HostileTextsStayData) {
    struct Case {
        const char* name;
        std::string text;
        std::string cell;  // with ',' as the separator
    };
    const Case cases[] = {
        {"plain", "H16AIN42UNIV", "H16AIN42UNIV"},
        {"Cyrillic", "Модуль-2", "Модуль-2"},
        {"formula", "=1+2", "'=1+2"},
        {"plus", "+1-1", "'+1-1"},
        {"minus", "-2+3", "'-2+3"},
        {"at", "@SUM(1;2)", "'@SUM(1;2)"},
        {"leading TAB", "\tX", "'\xE2\x90\x89X"},
        {"leading CR", "\rX", "'\xE2\x90\x8DX"},
        {"inner LF", "a\nb",
         "a\xE2\x90\x8A"
         "b"},
        {"ESC sequence", "\x1b[2J", "\xE2\x90\x9B[2J"},
        {"NUL", std::string("a\0b", 3),
         "a\xE2\x90\x80"
         "b"},
        {"DEL", "a\x7f", "a\xE2\x90\xA1"},
        {"malformed UTF-8",
         "a\xff"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"separator", "A,B", "\"A,B\""},
        {"quotes", "A \"B\"", "\"A \"\"B\"\"\""},
        {"formula with separator", "=A1,B1", "\"'=A1,B1\""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CsvCell(c.text, ','), c.cell) << c.name;
    EXPECT_EQ(CsvCell("x", ';', CsvQuoting::Always), "\"x\"");
    EXPECT_EQ(CsvRecord({"=a", "b;c", "d"}, ';'), "'=a;\"b;c\";d");
}

}  // namespace
