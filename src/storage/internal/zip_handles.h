// Owned libzip handles and error texts, for the archive code only.
#pragma once

#include <zip.h>

#include <memory>
#include <string>

#include "lib/handle.h"

namespace vireta::storage {

// Discarding never writes: a committed archive is closed with zip_close and released.
using ZipArchive = Handle<zip_t, zip_discard>;
using ZipFile = Handle<zip_file_t, zip_fclose>;

inline std::string zip_code_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace vireta::storage
