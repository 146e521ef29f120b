// The console layer in one include.
#pragma once

#include "console/box.hpp"
#include "console/cells.hpp"
#include "console/color.hpp"
#include "console/console.hpp"
#include "console/group.hpp"
#include "console/markup.hpp"
#include "console/panel.hpp"
#include "console/renderable.hpp"
#include "console/rule.hpp"
#include "console/segment.hpp"
#include "console/style.hpp"
#include "console/table.hpp"
#include "console/text.hpp"
