#pragma once
// The keys the window handles.

enum class Key { Up, Down, Left, Right, Tab, ShiftTab, Space, Enter, Escape };
