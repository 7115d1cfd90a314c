// Ownership of C library handles: the handle is released by its library's own
// function when the owner goes, and the owner is declared on the line that
// makes the handle.
//
//   using CurlEasy = Handle<CURL, curl_easy_cleanup>;  // in the module that includes curl.h
//   CurlEasy easy(curl_easy_init());
//   if (!easy) return fail("...");
#pragma once

#include <memory>

namespace vireta {

template <auto Free>
struct Deleter {
  void operator()(auto* p) const noexcept { Free(p); }
};

template <class T, auto Free>
using Handle = std::unique_ptr<T, Deleter<Free>>;

}  // namespace vireta
