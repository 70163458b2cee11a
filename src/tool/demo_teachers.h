// The demo school's teachers: initials, names, subjects and the passwords the demo
// depot gives them, fixed so that `webmuno demo`, `webmuno serve` and the tests can all
// name a teacher who can sign in.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tool {

struct DemoTeacher {
  std::string_view initials;  // lptabel.laerer
  std::string_view fornavn;
  std::string_view efternavn;
  std::string_view mainSubject;  // subject abbreviations as in fag2.forkortelse
  std::string_view secondSubject;
};

// The 40 teachers of the demo school, in lptabel order.
const std::vector<DemoTeacher>& demoTeachers();

// The demo password of a teacher: the initials in lower case followed by "123"
// ("KHJ" signs in with "khj123"). Passwords are compared case-sensitively.
std::string demoPassword(std::string_view initials);

// The administrator row of the demo depot (it sees every class in the class lists).
inline constexpr std::string_view kDemoAdminInitials = "ADMIN";

}  // namespace tool
