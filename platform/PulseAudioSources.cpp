/*
 * Lists capture sources using a short-lived, single-threaded PulseAudio main loop that the
 * caller's thread steps itself against one deadline. Once the context is ready, a single
 * source-info query is sent, and OnSource fills a Query until the end-of-list call arrives. A
 * timeout, a failed context or an error at the end gives an empty list, never a partial one.
 */
#include "platform/PulseAudioSources.h"

#include <pulse/pulseaudio.h>

#include <memory>

namespace orvanta::platform {
namespace {

struct Query {
  std::vector<AudioSource> sources;
  bool finished = false;
  bool failed = false;
};

void OnSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* query = static_cast<Query*>(userdata);
  // A positive eol ends the list; a negative one means the query failed.
  if (eol != 0) {
    query->finished = true;
    query->failed = eol < 0;
    return;
  }
  if (info == nullptr) return;
  query->sources.push_back({info->name ? info->name : "", info->description ? info->description : ""});
}

} // namespace

std::vector<AudioSource> ListAudioSources(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;

  std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), pa_mainloop_free);
  if (!loop) return {};
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvanta屏幕录像");
  // The context is declared after the loop, so it is released first and the loop is freed last.
  std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
      pa_context_new_with_proplist(pa_mainloop_get_api(loop.get()), "Orvanta屏幕录像", props), pa_context_unref);
  pa_proplist_free(props);
  if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return {};

  Query query;
  pa_operation* operation = nullptr;
  // Drives the loop one step, waiting at most until the deadline; false when time is up.
  const auto step = [&] {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // The remaining time goes to prepare as the poll timeout in microseconds. The default 3 s is
    // 3000000, well within an int.
    return pa_mainloop_prepare(loop.get(), static_cast<int>(left.count())) >= 0 &&
           pa_mainloop_poll(loop.get()) >= 0 && pa_mainloop_dispatch(loop.get()) >= 0;
  };

  while (!query.finished) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (!PA_CONTEXT_IS_GOOD(state)) break;
    // The query is sent once, on the first pass that finds the context ready.
    if (state == PA_CONTEXT_READY && operation == nullptr) {
      operation = pa_context_get_source_info_list(context.get(), OnSource, &query);
      if (operation == nullptr) break;
    }
    if (!step()) break;
  }
  if (operation != nullptr) {
    // A query still running at the timeout is cancelled, so OnSource cannot later write into the
    // Query that lives on this stack.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
  }
  pa_context_disconnect(context.get());
  if (!query.finished || query.failed) return {};
  return query.sources;
}

} // namespace orvanta::platform
