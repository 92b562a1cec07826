// libFuzzer target: the run-script parser and the check of every line before a run, with the
// lines the game's parts add; a refusal's message is escaped as the runner prints it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ad_script.hpp"
#include "app/autoplay.hpp"
#include "app/script.hpp"
#include "app/window_run.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  arrowsong::RegisterAdCommands();
  arrowsong::RegisterWindowCommands();
  arrowsong::InstallGameplayAutomation();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    arrowsong::ScriptRunner::Validate(arrowsong::ParseScript(text));
  } catch (const arrowsong::ScriptSyntaxError& e) {
    (void)arrowsong::EscapeBytes(e.what());
  }
  return 0;
}
