// Producers, handlers and tag handlers are bound to the action table by their names.
// Each page file registers its own with one PageRegistration object, so adding a page
// touches no shared file but the action table row that names it.
#pragma once
#include <initializer_list>
#include <string_view>
#include <utility>

#include "frame/module.h"

namespace frame {

struct PageRegistration {
  PageRegistration(std::initializer_list<std::pair<const char*, ProducerFn>> producers,
                   std::initializer_list<std::pair<const char*, HandlerFn>> handlers,
                   std::initializer_list<std::pair<const char*, TagHandlerFn>> templates);
};

ProducerFn findProducer(std::string_view name);
HandlerFn findHandler(std::string_view name);
// The tag handler registered for a template name (nullptr when none).
TagHandlerFn findTagHandler(std::string_view templateName);

// Runs the producer of that name: a registered producer function, or a template with
// its registered tag handler. Throws std::runtime_error when neither exists.
std::string runProducer(TWebModule1& m, std::string_view name);
bool producerExists(std::string_view name);

}  // namespace frame
