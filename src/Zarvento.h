#pragma once
// Who this program is, for the component library (see ProgramDescription).

#include "platform/base/ProgramDescription.h"

inline constexpr ProgramDescription kZarvento{
    .name = "Zarvento",
    .id = "zarvento",
    .reverseDomain = "org.zarvento.zarvento",
    .variablePrefix = "ZARVENTO_",
};
