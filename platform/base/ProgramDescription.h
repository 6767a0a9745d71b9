#pragma once
// ProgramDescription: who the program is, told to the library by the
// program's main once, before it starts anything. The library uses it where
// the desktop, the sound server and the person at the terminal meet the
// program: the window's class, the names it gives, the first word of its
// lines on standard error, and the prefix of the environment variables it
// reads.

#include <string>

struct ProgramDescription {
  const char* name;            // as a person reads it: "Metronome"
  const char* id;              // the window class, the icon's and the lines' name
  const char* reverseDomain;   // the application id: "org.example.metronome"
  const char* variablePrefix;  // of its environment variables: "METRONOME_"
};

// Also sets the name standard-error lines start with (SetReportName).
void DescribeProgram(const ProgramDescription& description);
// The description given; without one, every field is the name the process
// was started by and the variable prefix is empty.
const ProgramDescription& ThisProgram();

// The full name of the program's environment variable `name`: "<prefix>name".
std::string ProgramVariableName(const char* name);
// Its value, or nullptr when it is not set.
const char* ProgramVariable(const char* name);
