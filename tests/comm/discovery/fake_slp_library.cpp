// The stand-in for libslp.so.1. It declares the calls of RFC 2614 for itself, refuses what a real
// agent refuses: a handle in use, and a URL that is not registered, and compares an attribute with
// a filter as a real agent does, once it has decoded the escapes of both.
#include <fnmatch.h>

#include <algorithm>

#include "tests/comm/discovery/fake_slp.h"

using vtx::test::SlpNetwork;

extern "C" {
// Exported so that dlsym finds it by name. It is null until a FakeSlp attaches itself.
__attribute__((visibility("default"))) SlpNetwork* slpNetwork = nullptr;
}

namespace {

// Positive, unlike the errors below, because it marks the regular end of a list.
constexpr int kLastCall = 1;
constexpr int kInvalidRegistration = -3;
constexpr int kNetworkInitFailed = -20;
constexpr int kParameterBad = -22;
constexpr int kHandleInUse = -25;

// One per SLPOpen, freed by SLPClose. The flag is what lets `serve` refuse a call made from within
// a callback on the same handle.
struct Handle {
  bool inUse = false;
};

int failureOf(const std::string& call) {
  const auto failure = slpNetwork->failures.find(call);
  return failure == slpNetwork->failures.end() ? 0 : failure->second;
}

// The steps shared by searches and registrations. A call on a busy handle is refused before it is
// recorded, whereas one that fails through `failures` still leaves its line in `calls`.
template <class Work>
int serve(void* opened, const std::string& call, const std::string& arguments, Work work) {
  auto* handle = static_cast<Handle*>(opened);
  if (handle->inUse) return kHandleInUse;
  slpNetwork->calls.push_back(call + " " + arguments);
  // The member is emptied before the function runs, so calls that the interruption itself makes do
  // not start it again. The handle is not yet marked as in use, and what the interruption changes
  // is seen by `work`.
  if (const auto interruption = std::exchange(slpNetwork->interruption, {})) interruption();
  if (const int error = failureOf(call)) return error;
  handle->inUse = true;
  const int result = work();
  handle->inUse = false;
  return result;
}

// "(name=values)", or nothing.
std::string attributeOf(const std::string& attributes, const std::string& name) {
  // With the parenthesis and '=' in the search, "ws" does not match inside "svcname-ws". The first
  // ')' ends the attribute, so one within a value has to be escaped.
  const size_t start = attributes.find("(" + name + "=");
  if (start == std::string::npos) return {};
  return attributes.substr(start, attributes.find(')', start) + 1 - start);
}

// Gives -1 for lower-case digits too, which leaves "\2c" undecoded.
int upperHexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  return digit >= 'A' && digit <= 'F' ? digit - 'A' + 10 : -1;
}

// An agent reads "\2C" as ',', but "\2c" as the three characters it is.
std::string decoded(std::string_view text) {
  std::string characters;
  for (size_t at = 0; at < text.size(); ++at) {
    // Both digits must lie within the text, so a trailing "\2" stays as it is.
    const bool escape = text[at] == '\\' && at + 2 < text.size() &&
                        upperHexValue(text[at + 1]) >= 0 && upperHexValue(text[at + 2]) >= 0;
    if (!escape) {
      characters += text[at];
      continue;
    }
    characters += static_cast<char>(upperHexValue(text[at + 1]) << 4 | upperHexValue(text[at + 2]));
    // Skips the digits, while the loop steps over the backslash. Decoded text is not read again:
    // "\5C2C" becomes "\2C", not a comma.
    at += 2;
  }
  return characters;
}

// "text" of "(name=text)".
std::string_view valueOf(std::string_view term) {
  // In "(a=b)" the '=' is at 2 of 5 characters, so one character from position 3 is taken.
  const size_t equals = std::min(term.find('='), term.size() - 1);
  return term.substr(equals + 1, term.size() - equals - 2);
}

// A filter "(name=pattern)" compares the decoded pattern with the decoded value of the attribute.
bool matches(std::string_view filter, const std::string& attributes) {
  // A search without a filter finds every service of its type.
  if (filter.empty()) return true;
  const size_t equals = filter.find('=');
  if (!filter.starts_with('(') || !filter.ends_with(')') || equals == filter.npos) return false;
  const std::string attribute = attributeOf(attributes, std::string{filter.substr(1, equals - 1)});
  // A service that lacks the attribute does not match even "*". FNM_NOESCAPE makes a decoded
  // backslash an ordinary character instead of one that quotes its successor.
  return !attribute.empty() &&
         fnmatch(decoded(valueOf(filter)).c_str(), decoded(valueOf(attribute)).c_str(),
                 FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

int SLPOpen(const char* language, int asynchronous, void** handle) {
  // Comes first because `failureOf` reads through the pointer.
  if (slpNetwork == nullptr) return kNetworkInitFailed;
  if (language != std::string{"en"} || asynchronous != 0) return kParameterBad;
  if (const int error = failureOf("open")) return error;
  *handle = new Handle;
  ++slpNetwork->openHandles;
  return 0;
}

void SLPClose(void* handle) {
  delete static_cast<Handle*>(handle);
  --slpNetwork->openHandles;
}

int SLPReg(void* handle, const char* url, unsigned short seconds, const char* type,
           const char* attributes, int fresh, void (*report)(void*, int, void*), void* cookie) {
  // Refused before `serve`, so such a call is neither recorded nor reported to the callback.
  if (fresh == 0 || !std::string{url}.starts_with("service:" + std::string{type} + ":"))
    return kParameterBad;
  const int error = serve(handle, "reg", url + (" " + std::to_string(seconds)), [&] {
    // Registering a URL again replaces its attributes.
    slpNetwork->services[url] = attributes;
    return 0;
  });
  // Runs after `serve` has released the handle, so the callback may use it for another call.
  report(handle, error, cookie);
  return error;
}

int SLPDereg(void* handle, const char* url, void (*report)(void*, int, void*), void* cookie) {
  const int error = serve(handle, "dereg", url, [&] {
    return slpNetwork->services.erase(url) != 0 ? 0 : kInvalidRegistration;
  });
  report(handle, error, cookie);
  return error;
}

int SLPFindSrvs(void* handle, const char* type, const char* scopes, const char* filter,
                int (*callback)(void*, const char*, unsigned short, int, void*), void* cookie) {
  return serve(handle, "find", std::string{type} + " " + scopes + " " + filter, [&] {
    for (const auto& [url, attributes] : slpNetwork->services) {
      if (!url.starts_with(type) || !matches(filter, attributes)) continue;
      // A callback that returns 0 ends the search and gets no closing call.
      if (callback(handle, url.c_str(), 60, 0, cookie) == 0) return 0;
    }
    callback(handle, nullptr, 0, kLastCall, cookie);
    return 0;
  });
}

int SLPFindAttrs(void* handle, const char* url, const char* /*scopes*/, const char* names,
                 int (*callback)(void*, const char*, int, void*), void* cookie) {
  return serve(handle, "attrs", url, [&] {
    // A missing attribute arrives as an empty string without an error. The closing call with a
    // null list follows unless the callback returned 0.
    if (callback(handle, attributeOf(slpNetwork->services[url], names).c_str(), 0, cookie) != 0)
      callback(handle, nullptr, kLastCall, cookie);
    return 0;
  });
}

#ifndef VTX_LACKING_ONE_CALL
// Null for any other property, and also while the test has set no scopes.
const char* SLPGetProperty(const char* name) {
  return name == std::string{"net.slp.useScopes"} ? slpNetwork->scopes : nullptr;
}
#endif
}
#pragma GCC visibility pop
