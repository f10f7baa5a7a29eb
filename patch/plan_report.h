// What a plan and a written archive are told as: people's lines, or JSON
// Lines of their own types for scripts.
//
// The plan (standard output of --plan), one line per translated text, then
// the growth of each subfile and the totals:
//   {"type":"plan_text","context":"7_1:12","entry":7,"subfile":1,"old_bytes":5,
//    "new_bytes":9,"room":6,"placement":"moved","old_offset":640,"new_offset":900}
//   {"type":"plan_growth","entry":7,"subfile":1,"bytes":16}
//   {"type":"plan_totals","texts":1,"in_place":0,"moved":1,"grown":0,"fuzzy":0,
//    "untranslated":0,"other_archives":0,"old_size":1000,"new_size":1000}
// The report (standard error of --apply), per subfile, then what was skipped,
// the texts that followed another, and the file written:
//   {"type":"applied","entry":7,"subfile":1,"in_place":3,"moved":1,"grown":0,"grown_bytes":0}
//   {"type":"skipped","fuzzy":0,"untranslated":2,"other_archives":0}
//   {"type":"follows","context":"7_1:13","text":"7_1:12"}
//   {"type":"written","path":"game-ru.wad","bytes":1000}
// Errors and warnings: {"type":"error","message":"..."}, {"type":"warning",...}.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "patch_plan.h"

namespace wad::patch {

std::string planLines(const Plan& plan, bool json);
// The same lines given to `write` a piece at a time (whole lines, some tens
// of kilobytes each), so that the plan of a million texts is never held whole.
void writePlanLines(const Plan& plan, bool json,
                    const std::function<void(std::string_view)>& write);
std::string reportLines(const Plan& plan, std::string_view written, int64_t bytes, bool json);
// "wadtexts: MESSAGE" per line, or a JSON line of `type` ("error", "warning").
std::string messageLine(std::string_view type, std::string_view message, bool json);

}  // namespace wad::patch
