// The version both programs show: the number set once, in the project() line of
// the top CMakeLists.txt, and the git commit the build was configured from.
#pragma once

#include <string>
#include <string_view>

namespace wad {

// The project's version number, "0.1.0".
std::string_view projectVersion();

// What `git describe --always` named when the build was configured: the commit
// ("061664c1a2b3"), or a tag and the commits since it. Empty when the sources
// were not a git checkout or git was missing.
std::string_view buildCommit();

// "0.1.0", or "0.1.0 (commit 061664c1a2b3)" when the commit is known.
std::string versionText();

}  // namespace wad
