/*
 * Keeps the one description of the process and builds environment variable names from its prefix.
 */
#include "platform/base/ProgramDescription.h"

#include <cerrno>
#include <cstdlib>

#include "platform/base/Report.h"

namespace {
// Set once by main, before any thread starts; read from then on.
ProgramDescription described{program_invocation_short_name, program_invocation_short_name,
                             program_invocation_short_name, ""};
}  // namespace

void DescribeProgram(const ProgramDescription& description) {
  // Copies the pointers, not the text: the strings must live as long as anything may read them, as
  // literals do.
  described = description;
  SetReportName(description.id);
}

const ProgramDescription& ThisProgram() {
  return described;
}

std::string ProgramVariableName(const char* name) {
  return std::string(described.variablePrefix) + name;
}

const char* ProgramVariable(const char* name) {
  return std::getenv(ProgramVariableName(name).c_str());
}
