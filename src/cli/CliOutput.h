// Where qrt-cli's output goes: the command's result on stdout (one JSON object with --json),
// everything else, the serial port's diagnostic lines included, on stderr.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "ops/ModuleLine.h"

// Called once at start, before any file is opened.
void PrepareCliOutput();
std::FILE* CliOut();
// True once something printed to CliOut() could not be written; `why` says what happened.
bool CliOutputFailed(std::string* why = nullptr);
// Called once at the end: writes out what is still buffered. False when any of the result
// could not be written (stdout closed, disk full, pipe gone), with the reason in `why`.
bool FinishCliOutput(std::string& why);

// A text that came from the line or a file, made safe for a terminal: control characters
// (C0, DEL, C1) are written as \x1b or \u009b, and bytes that make no UTF-8 character as \xff,
// so a module's or a file's bytes are shown, never obeyed.
std::string TerminalText(std::string_view utf8);
// `text` with every byte that is no part of a well-formed UTF-8 character written as \xNN; line
// ends and the rest as they are. What the person is told passes through it.
std::string ValidUtf8Text(std::string_view text);

// A line whose port writes its diagnostic lines to stderr, so that stdout keeps only the result.
std::unique_ptr<ModuleLine> MakeCliLine();

// A scan's progress on stderr: on a terminal one line redrawn in place; into a file or a pipe
// a line now and then (at each new speed and every 32 addresses) rather than one per probe.
class StderrProgress {
  public:
    StderrProgress();
    ~StderrProgress() { end(); }
    StderrProgress(const StderrProgress&) = delete;
    StderrProgress& operator=(const StderrProgress&) = delete;

    void show(const std::string& text, int speed, int address);
    // Ends a line left open on the terminal.
    void end();

  private:
    bool tty_;
    bool open_ = false;
    int lastSpeed_ = 0;
};
