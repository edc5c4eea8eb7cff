// The few terminal facts and operations the console questions need.
#pragma once

#include <cstddef>

bool StdinIsTerminal();
bool StderrIsTerminal();
// Reads one line from standard input into `buffer` (without its line break), with the terminal's
// echo off when `echo` is false. False at the end of input.
bool ReadAnswerLine(char* buffer, size_t size, bool echo);
