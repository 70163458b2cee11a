// Request set-up and tear-down: web_muno.ini, the site settings from webparam, colours,
// style blocks and the menu block; after the action the temporary pictures and the
// session are cleaned up, before the answer is written.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "frame/module.h"

namespace frame {

// siteSettings false: only the request's own part (script name, web_muno.ini, the
// depot's location); the settings from webparam stay at their defaults.
void WebModule1BeforeDispatch(TWebModule1& m, bool siteSettings = true);
void WebModuleAfterDispatch(TWebModule1& m);

// What web_muno.ini says: line 1 (location, optionally "&" and the signature folder
// prefix) and line 2 (the Ludus hand-over delay in ms; 1500 when not a number).
struct IniSettings {
  std::string location;
  std::string signaturePrefix;  // with a trailing "\" added when missing; empty when none
  int ludusDelay = 1500;
};
IniSettings parseIni(std::string_view bytes);

// Student name expression for the request: full name, short name or number.
std::string studentNameExpression(long long webmunoElevnavne, const std::string& masterpassword,
                                  const std::string& schoolCode);

// The six per-request lines at the end of the menu block.
std::vector<std::string> menuTailLines(const Settings& s, std::string_view pathInfo);

// The whole menu block: the fixed lines of PageProducer_menuholder with the last six filled.
std::vector<std::string> menuBlock(const Settings& s, std::string_view pathInfo);

}  // namespace frame
