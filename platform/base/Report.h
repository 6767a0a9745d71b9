#pragma once
// Report: one line on standard error for the person who started the
// program, "<program>: <text>".
//
// It never waits: a line that cannot be written at once (a full pipe nobody
// reads, a reader that went away) is dropped, so a report can never freeze
// the window. Lines are written whole or not at all. Safe from any thread;
// never throws and allocates nothing, so it also reports running out of
// memory.

#include <string_view>

// The name the lines start with, given by the program once, before it starts
// any thread. Without one: the name the program was started by.
void SetReportName(const char* name);

void Report(std::string_view text) noexcept;
