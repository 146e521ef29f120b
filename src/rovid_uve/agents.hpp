// The agents package: the agent definition users program against.
#pragma once

#include "rovid_uve/agents/agent.hpp"
