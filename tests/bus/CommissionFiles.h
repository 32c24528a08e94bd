// What the commissioning tests make and read: a parameter set made as a user makes one, and a
// report as it lies on disk.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "ScratchDir.h"
#include "cli/ExitCodes.h"

// A parameter set of the type at 9600 bit/s, by qrt-cli file new.
inline std::string MakeSet(const ScratchDir& dir, const std::string& type = "0") {
    const std::string path = dir.path() + "/set.qrt";
    const ProgramRun r = RunCli({"file", "new", "--type", type, "-o", path, "--set", "speed=9600"});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    return path;
}

inline std::string WholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
