/*
 * Points the resource root at the given or default assets, registers the content loaders, and only
 * then runs the deep check, turning its violations into lines and an exit code.
 */
#include "app/content_commands.hpp"

#include "content/content_assets.hpp"
#include "content/content_check.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {

int ContentCheckCommand(const std::filesystem::path& assets, std::ostream& out) {
  Resources::SetRoot(assets.empty() ? Resources::FindDefaultRoot() : assets);
  RegisterContentLoaders();
  const auto violations = CheckContent(/*deep=*/true);
  for (const std::string& v : violations) out << v << "\n";
  if (violations.empty()) out << "content: ok\n";
  return violations.empty() ? 0 : 1;
}

}  // namespace arrowsong
