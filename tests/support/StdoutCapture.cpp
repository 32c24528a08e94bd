/*
 * Swaps descriptor 1 for an unlinked temporary file, so output that bypasses stdio is collected
 * too.
 */
#include "StdoutCapture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    char name[] = "/tmp/qrt-stdout-XXXXXX";
    file = mkstemp(name);
    if (file < 0) throw std::runtime_error("mkstemp failed");
    unlink(name);
    saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
    Text();
}

std::string StdoutCapture::Text() {
    if (saved < 0) return text;
    // Must come before the switch back, or text still buffered would reach the real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    saved = -1;
    // Descriptor 1 shared this file offset, which the writes left at the end.
    lseek(file, 0, SEEK_SET);
    char buf[512];
    ssize_t r = 0;
    while ((r = read(file, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(r));
    close(file);
    file = -1;
    return text;
}
