/*
 * Supplies the version and commit, fixed at compile time, separately or as one text.
 */
#include "version.h"

#include "build_info.h"

namespace wad {

std::string_view projectVersion() { return WADTEXTS_VERSION; }

std::string_view buildCommit() { return WADTEXTS_COMMIT; }

std::string versionText() {
  std::string text(projectVersion());
  // Without a commit, no empty brackets appear.
  if (!buildCommit().empty()) {
    text += " (commit ";
    text += buildCommit();
    text += ')';
  }
  return text;
}

}  // namespace wad
