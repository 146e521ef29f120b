// The tools package: the tool handle.
#pragma once

#include "rovid_uve/tools/tool.hpp"
