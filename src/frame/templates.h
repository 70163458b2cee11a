// Page templates: HTML documents (templates/NAME.html, compiled into the program) with
// "<#name params>" placeholders, expanded by one expander.
//
// Expansion rules:
//  - "<#" starts a placeholder; the name is the run of letters, digits and "_" after "#";
//    the parameter text runs to the next ">", trimmed, split at blanks into name=value
//    pairs (a double-quoted value may hold blanks; the quotes are removed).
//  - The tag handler gets the tag and returns the replacement; it matches names exactly
//    (case-sensitively); an unknown tag is replaced by nothing.
//  - Replacement text is never expanded again ("<#script>" in a replacement stays literal).
//  - A "<" not followed by "#" is copied as it stands.
//    Example: "<a href=\"<#script>/x\">" with script="/cgi-bin/web_muno.cgi"
//             gives "<a href=\"/cgi-bin/web_muno.cgi/x\">".
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/module.h"

namespace frame {

bool hasTemplate(std::string_view name);
// The template's lines as stored (without the menu block). Throws when unknown.
std::vector<std::string> templateLines(std::string_view name);

// Expands a document with a tag handler.
std::string expandTemplate(TWebModule1& m, std::string_view document, TagHandlerFn handler);

// The templates that carry the menu block in front of their own lines.
bool templateHasMenu(std::string_view name);

// A template's content: its lines (after the menu block when it has one, with the
// stylesheet head in front of the first line), each followed by CR LF, expanded.
// `adjust` may change the template's own lines first (the Ludus page's delay line).
std::string produceTemplate(TWebModule1& m, std::string_view name, TagHandlerFn handler,
                            const std::function<void(std::vector<std::string>&)>& adjust = {});

// Lines joined with CR LF after each line, as documents are produced.
std::string joinLines(const std::vector<std::string>& lines);

}  // namespace frame
