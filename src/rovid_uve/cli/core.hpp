// The command line's common helpers under one name: the palette binding and
// best-effort check, and the output helpers. The client from the command
// context, the prompt wrappers, spinners and result printing join here as
// they are built.
#pragma once

#include "rovid_uve/cli/core/context.hpp"
#include "rovid_uve/cli/core/output.hpp"
#include "rovid_uve/cli/core/rendering.hpp"
#include "rovid_uve/cli/core/views.hpp"
