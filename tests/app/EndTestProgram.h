#pragma once

// Ends the window test program with `status` once its cases have run and
// its output is written. Returns `status` where the program can simply
// return it from main.
int EndTestProgram(int status);
