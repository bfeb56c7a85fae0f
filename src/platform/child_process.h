// Running another program beside the window: started with its argument vector as given (no
// shell between), its output read through non-blocking pipes a little at a time, so that the
// caller's loop keeps drawing and taking keys while it runs, and stopped on request.
#pragma once

#include <string>
#include <vector>

struct ChildProcess {
    int pid = -1;  // -1 when none was started or it has been reaped
    int outFd = -1, errFd = -1;
    std::string out, err;  // everything read so far
    bool running = false;
    bool killed = false;  // stopped by stopChild
    int exitCode = -1;    // the status it exited with, -1 when it ended by a signal
    int signal = 0;       // the signal that ended it, 0 when it exited
};

// The program's whole path: `name` itself when it holds a "/", else the first executable file
// of that name in the folders of PATH; "" when there is none.
std::string findProgram(const std::string& name);

// Starts argv[0] (a path) with the arguments argv in `workDir`, stdin from /dev/null. False
// with the reason ("No such file or directory: /x/shelxl") when it could not start.
bool startChild(ChildProcess& child, const std::vector<std::string>& argv,
                const std::string& workDir, std::string& error);
// Takes what the child wrote, waiting at most `waitMs` for something to come; reaps it when
// it has ended. True while it still runs.
bool pollChild(ChildProcess& child, int waitMs);
// Ends the child (and anything it started in its process group) and reaps it.
void stopChild(ChildProcess& child);
// Waits for the end, reading all it writes.
void waitChild(ChildProcess& child);
// "exit status 3", "killed by signal 11 (Segmentation fault)".
std::string endDescription(const ChildProcess& child);
