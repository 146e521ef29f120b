// Helpers the REST clients share for what the platform streams and accepts:
// server-sent event streams and their failures, API items turned into
// bound handles, and multipart run uploads.
#pragma once

#include "rovid_uve/utils/client_utils/api_items.hpp"
#include "rovid_uve/utils/client_utils/line_source.hpp"
#include "rovid_uve/utils/client_utils/multipart.hpp"
#include "rovid_uve/utils/client_utils/sse_parser.hpp"
#include "rovid_uve/utils/client_utils/sse_stream.hpp"
#include "rovid_uve/utils/client_utils/streaming_errors.hpp"
