#pragma once

// Whether the program has a display to show its window on. Qt aborts when its
// platform finds none, so start-up asks first and ends with a message instead.
// `argc` and `argv` as main() received them (for a "-platform" choice). Call
// it before the QApplication exists; any thread.
bool HasDesktopDisplay(int argc, char** argv);
