// The subcommands of qrt-cli. Each takes the arguments after its own name and
// returns the exit status (ExitCodes.h).
#pragma once

#include <string>
#include <vector>

using CliArgs = std::vector<std::string>;

int CmdPorts(const CliArgs& args);
int CmdInfo(const CliArgs& args);
int CmdRead(const CliArgs& args);
int CmdWrite(const CliArgs& args);
int CmdFile(const CliArgs& args);  // file show | file new
int CmdSearch(const CliArgs& args);
int CmdTest(const CliArgs& args);
int CmdScan(const CliArgs& args);
int CmdCommission(const CliArgs& args);
int CmdBackup(const CliArgs& args);          // backup LINK --dir DIR
int CmdVerify(const CliArgs& args);          // verify LINK (--file SET.qrt | --dir DIR)
int CmdRestore(const CliArgs& args);         // restore LINK --dir DIR --address N
int CmdCheckoutReport(const CliArgs& args);  // checkout-report --record FILE.csv --out REPORT.html
