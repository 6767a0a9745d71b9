#pragma once
// Captions are single-byte Latin-1 text; SDL takes UTF-8.

#include <string>

#include "platform/base/Types.h"

std::string Latin1ToUtf8(const AnsiString& text);
