// Runs a command's work on the blocking pool and replies with its answer.
//
//   on_blocking(app.runtime, std::move(reply), [..]() -> Answer { return long_call(); });
//
// Thread rules: `work` runs on one of `runtime.blocking()`'s threads; `reply` is called
// there exactly once, with the work's answer or, when the work throws, a failure that
// says why (memory running out is told as such, in the interface's language).
#pragma once

#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "lib/channel.h"
#include "lib/runtime.h"

namespace vireta::media {

template <class Work>
void on_blocking(Runtime& runtime, Reply reply, Work work) {
  auto shared_reply = std::make_shared<Reply>(std::move(reply));
  runtime.blocking([shared_reply, work = std::move(work)]() mutable {
    Answer answer;
    try {
      answer = work();
    } catch (const std::bad_alloc&) {
      answer = Answer::failure("No hay memoria suficiente para la imagen");
    } catch (const std::exception& e) {
      answer = Answer::failure(e.what());
    } catch (...) {
      answer = Answer::failure("tarea interrumpida");
    }
    (*shared_reply)(std::move(answer));
  });
}

}  // namespace vireta::media
