// Camera-RAW development with LibRaw: file bytes in, PNG bytes (8-bit RGB,
// full size) out.
//
//   std::string ext = raw_extension("IMG_0001.CR2");          // "cr2"
//   Result<Bytes> png = develop_raw(bytes, ext, std::filesystem::temp_directory_path());
//
// `develop_raw` blocks for seconds on a large photo: call it on
// `Runtime::blocking()`. Its temporary file is removed before it returns.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "lib/channel.h"
#include "lib/result.h"

namespace vireta::media {

// The lower-cased text after the last dot of the name's last component; "raw"
// when there is none (no dot, or only a leading one).
[[nodiscard]] std::string raw_extension(std::string_view name);

struct PngImage;

struct DecodeWatch;

// The developed pixels, 8-bit RGB, before any encoding. A photo beyond the
// bounds of check_picture_size is refused from its header; `watch` is told the
// working memory then and asked between the development's steps.
[[nodiscard]] Result<PngImage> develop_raw_image(const Bytes& bytes, std::string_view extension,
                                                 const std::filesystem::path& temp_dir, const DecodeWatch& watch);

// `on_temp_file`, when set, is told the temporary file's path once it exists.
[[nodiscard]] Result<Bytes> develop_raw(const Bytes& bytes, std::string_view extension,
                                        const std::filesystem::path& temp_dir,
                                        const std::function<void(const std::filesystem::path&)>& on_temp_file = {});

}  // namespace vireta::media
