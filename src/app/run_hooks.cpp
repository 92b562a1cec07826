// The run's hook lists, on their own so the page (which has no headless runner) shares them.
#include "app/run.hpp"

namespace arrowsong {

std::vector<std::function<void(const RunOptions&)>>& RunHooks::onStart() {
  static std::vector<std::function<void(const RunOptions&)>> h;
  return h;
}

std::vector<std::function<bool()>>& RunHooks::stopWhen() {
  static std::vector<std::function<bool()>> h;
  return h;
}

std::vector<std::function<std::string()>>& RunHooks::failure() {
  static std::vector<std::function<std::string()>> h;
  return h;
}

}  // namespace arrowsong
