/*
 * Creates a uniquely named folder with mkdtemp, which fills in the X's in place, and deletes it on
 * destruction; if creation fails, path_ stays empty and nothing is deleted.
 */
#include "ScratchDir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/qrt-test-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
