// What the program writes to standard output, collected for a test to check.
#pragma once

#include <string>

// Collects what is written to standard output (file descriptor 1) while it lives.
class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Ends the capture (once) and returns the text.
    std::string Text();

  private:
    int saved = -1;
    int file = -1;
    std::string text;
};
