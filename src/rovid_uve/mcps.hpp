// The MCP package: the MCP server handle.
#pragma once

#include "rovid_uve/mcps/mcp.hpp"
