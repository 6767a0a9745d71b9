#pragma once
// Everything a program built on the component library uses.

#include "platform/app/Application.h"
#include "platform/app/Beep.h"
#include "platform/app/Timer.h"
#include "platform/base/Report.h"
#include "platform/base/StandardStreams.h"
#include "platform/base/SysUtils.h"
#include "platform/controls/Form.h"
#include "platform/controls/FormLayout.h"
#include "platform/controls/Image.h"
#include "platform/controls/Label.h"
#include "platform/controls/Panel.h"
#include "platform/controls/UpDown.h"
#include "platform/graphics/Canvas.h"
