#pragma once
// What the stand-in runtime (standin_runtime.cpp) offers the tests besides the runtime's own
// entry: a look at what the window asked of it, and the page's side of the conversation. Every
// function runs on the window's thread; texts returned stay valid until the next call.

#include <cstddef>

struct StandinResponse {
  int status;
  const char* reason;
  const char* headers;  // "Name: value" lines joined by CRLF, as the window gave them
  const char* body;
  std::size_t body_size;
};

extern "C" {
// Everything recorded so far, as one JSON object.
using StandinState = const char* (*)();
// Requests `uri` through WebResourceRequested; 0 when no response was set.
using StandinRequest = int (*)(const wchar_t* uri, StandinResponse* out);
// A web message as sent by the document at `source`.
using StandinPost = void (*)(const wchar_t* source, const wchar_t* message);
// A navigation of the top document (frame 0) or of a frame; 1 when the window cancelled it.
using StandinNavigate = int (*)(const wchar_t* uri, int frame);
// A request for a new window; 1 when the window handled it.
using StandinNewWindow = int (*)(const wchar_t* uri);
}
