// Name/value lines with the values in one column, for human output. Values may come from the
// line or a file: their control characters are shown escaped.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TextTable {
  public:
    void heading(std::string text);  // a line of its own, the rows after it indented
    void row(std::string name, std::string value);
    std::string str() const;

  private:
    struct Line {
        bool heading;
        std::string name;
        std::string value;
    };
    std::vector<Line> lines;
    bool indented = false;
};

// The number of characters (code points) of a UTF-8 text.
std::size_t Utf8Length(const std::string& text);
