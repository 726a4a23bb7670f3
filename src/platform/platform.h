#pragma once

// Entry point of the Qt application; returns the process exit code.
int RunEditor(int argc, char** argv);
