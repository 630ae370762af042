#pragma once

// Helpers for tests that run the real telbase program in a folder of their own.

#include <string>
#include <vector>

namespace telbase::testing {

struct RunResult
{
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Where telbase's standard error goes.
enum class ErrorStream { File, Terminal };

// Runs telbase with args in folder dir (the working folder), stdin empty, stdout to a
// file. Standard error goes to a file, or to a pseudo-terminal without any translation
// of what is written, as a user's terminal would get it. With a time limit (seconds, 0
// for none) a run that has not ended by then is killed (status 128 + SIGKILL).
RunResult runTelbase(const std::vector<std::string> &args, const std::string &dir,
                     ErrorStream errorStream = ErrorStream::File, int timeLimit = 0);

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
bool fileExists(const std::string &path);

} // namespace telbase::testing
