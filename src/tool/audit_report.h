// `webmuno audit`: the depot's record of who changed what, printed for the depot's staff.
// The pages never show it.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

namespace tool {

// Prints the audit rows of the depot of DIR, oldest first: one head line per row, its
// fields two blanks apart (time, teacher or "depot" ("-" when no credential was verified),
// remote address ("-" when unknown), path, and what it was: "skrevet", "afvist" or
// "sendt"), then each row change or the reason indented by four blanks. `since`
// ("yyyy-mm-dd" or "dd-mm-yyyy"; empty: all) keeps the rows from that day on; `teacher`
// (empty: all) the rows of those initials, letters compared without case. Returns the
// number of rows printed. Throws data::DbError when DIR holds no depot or `since` is no
// date. Reads only.
int printAudit(const std::filesystem::path& dir, const std::string& since, const std::string& teacher,
               std::ostream& out);

}  // namespace tool
