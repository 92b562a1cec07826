/*
 * Keeps the identifier in a function-local static, constructed on first use, so callers share one
 * string.
 */
#include "standins/app_info.hpp"

namespace arrowsong {
namespace {
std::string& Stored() {
  static std::string id;
  return id;
}
}  // namespace

const std::string& AppInfo::identifier() { return Stored(); }
void AppInfo::SetIdentifier(const std::string& identifier) { Stored() = identifier; }

}  // namespace arrowsong
