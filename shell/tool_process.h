// What a tool's main (RunTool) does first, the system's way: on POSIX systems
// SIGXFSZ is ignored and whether SIGPIPE ends the program is taken from the
// caller; on Windows the arguments become UTF-8, the standard streams binary,
// and a console the program was started from receives its output.
#pragma once

void ToolProcessStart(int* argc, char*** argv);
