#pragma once
// Everything a program built on the component library uses.

#include "platform/base/Report.h"
#include "platform/base/StandardStreams.h"
#include "platform/base/SysUtils.h"
#include "platform/core/Application.h"
#include "platform/core/Beep.h"
#include "platform/core/Form.h"
#include "platform/core/FormLayout.h"
#include "platform/core/Image.h"
#include "platform/core/Label.h"
#include "platform/core/Panel.h"
#include "platform/core/Timer.h"
#include "platform/core/UpDown.h"
#include "platform/graphics/Canvas.h"
