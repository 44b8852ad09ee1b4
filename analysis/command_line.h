// Quorvel without its window: the import and estimation, or the simulation, of
// the command line, on the headless run control. Creates no widget.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lumbrith::analysis {

extern const char* const QUORVEL_USAGE;

// Runs the command line `args` (without the program name); returns the exit
// status: 0 done, 1 bad input or no estimation library, 2 bad arguments or a
// panel value that is not a number. Results go to `out`, messages and warnings
// to `err`; with `err_is_terminal` the estimation's progress is shown on `err`.
int run_command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool err_is_terminal);

}  // namespace lumbrith::analysis
