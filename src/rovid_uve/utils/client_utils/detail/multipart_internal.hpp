// The steps of building a multipart upload body: the form fields, one file
// entry per attachment kind and the content type guessed from a file name.
//
// Internal to the SDK: its other modules and the tests include this header;
// users of the SDK reach these steps through multipart.hpp.
#pragma once

#include "rovid_uve/utils/client_utils/multipart.hpp"

namespace rovid_uve {

base::Json _create_form_data(const std::string& message);
http::FilePart _prepare_file_entry(const UploadFile& item, ExitStack& stack);
http::FilePart _prepare_path_entry(const std::string& path_str, ExitStack& stack);
http::FilePart _prepare_stream_entry(const UploadStream& file_obj);
std::string _guess_multipart_content_type(std::string_view filename);

}  // namespace rovid_uve
