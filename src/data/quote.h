// The one way a request value enters composed SQL. The pages put values between double
// quotes ("...VALUE..."); quoteSql makes any value a literal there: a double quote is
// doubled, so quotes, ";", "--", "%" and NUL bytes stay text and never change the
// statement. quoteLike does the same for values inside a LIKE pattern and also makes
// "%" and "_" match themselves.
#pragma once
#include <string>
#include <string_view>

namespace data {

std::string quoteSql(std::string_view value);
std::string quoteLike(std::string_view value);

}  // namespace data
