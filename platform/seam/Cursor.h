#pragma once
// The mouse pointer's shape over a control.

enum TCursor { crDefault, crHandPoint };
