/*
 * Hands control to run, whose return value becomes the exit code.
 */
#include "desktop/shell/run.h"

int main() { return tolvane::desktop::shell::run(); }
