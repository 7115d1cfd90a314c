// Failures are values: a command's failure carries the exact text the
// interface receives.
//
//   Result<int> parse(std::string_view s);
//   if (auto n = parse("12"); !n) return fail(n.error());
#pragma once

#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace vireta {

template <class T>
using Result = tl::expected<T, std::string>;

inline tl::unexpected<std::string> fail(std::string text) { return tl::unexpected<std::string>(std::move(text)); }

}  // namespace vireta
