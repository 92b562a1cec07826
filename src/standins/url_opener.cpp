/*
 * Checks an address, records it and, in Launch mode, hands it to the browser. Open is the path
 * through it all: IsWebAddress refuses first, then the address joins the list in either mode, then
 * Launch runs. Mode and list share one process-wide State.
 */
#include "standins/url_opener.hpp"

#include <cctype>

#include "platform/core/log.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;
#endif

namespace arrowsong {
namespace {

#ifndef __EMSCRIPTEN__
constexpr const char* kBrowserLauncher = "xdg-open";
#endif

struct State {
  UrlOpener::Mode mode = UrlOpener::Mode::Record;
  std::vector<std::string> opened;
};
State& S() {
  static State s;
  return s;
}

// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

#ifdef __EMSCRIPTEN__
// In the browser the page is the browser: the address opens in a new tab, handed over as data.
EM_JS(void, OpenInNewTab, (const char* url),
      { window.open(UTF8ToString(url), "_blank", "noopener"); });
void Launch(const std::string& url) { OpenInNewTab(url.c_str()); }
#else
void Launch(const std::string& url) {
  std::string program = kBrowserLauncher;
  std::string arg = url;
  // posix_spawnp takes mutable char pointers, hence the local string copies; the null entry ends
  // the list.
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, kBrowserLauncher, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    Debug::LogWarning(std::string("Could not start ") + kBrowserLauncher +
                      " to open a web address");
    return;
  }
  // Reap the launcher when it exits, without holding up the game.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}
#endif

}  // namespace

void UrlOpener::SetMode(Mode mode) { S().mode = mode; }
UrlOpener::Mode UrlOpener::mode() { return S().mode; }

bool UrlOpener::IsWebAddress(const std::string& url) {
  size_t hostStart = 0;
  if (StartsWithNoCase(url, "https://"))
    hostStart = 8;
  else if (StartsWithNoCase(url, "http://"))
    hostStart = 7;
  else
    return false;
  if (hostStart >= url.size() || url[hostStart] == '/') return false;
  // Read as unsigned, bytes from 0x80 up pass; as negative signed values they would fail the 0x20
  // test.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool UrlOpener::Open(const std::string& url) {
  if (!IsWebAddress(url)) {
    Debug::LogWarning("Not opening a web address: only http and https addresses are opened");
    return false;
  }
  // Recorded before launching, so a browser that fails to start still leaves the entry and a true
  // result.
  S().opened.push_back(url);
  if (S().mode == Mode::Launch) Launch(url);
  return true;
}

const std::vector<std::string>& UrlOpener::Opened() { return S().opened; }
void UrlOpener::ClearRecord() { S().opened.clear(); }

}  // namespace arrowsong
