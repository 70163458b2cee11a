// Name -> function tables filled by the page files at start-up.
#include "frame/registry.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "frame/templates.h"

namespace frame {
namespace {

// Room for every page's entries from the start: the tables fill before main, at every
// start of the program, and growing them step by step cost more than filling them.
template <typename Fn>
std::vector<std::pair<std::string_view, Fn>> reservedTable() {
  std::vector<std::pair<std::string_view, Fn>> t;
  t.reserve(128);
  return t;
}

template <typename Fn>
std::vector<std::pair<std::string_view, Fn>>& table() {
  static std::vector<std::pair<std::string_view, Fn>> t = reservedTable<Fn>();
  return t;
}

// Producers and tag handlers share a signature-free slot, so keep them apart by type.
std::vector<std::pair<std::string_view, TagHandlerFn>>& tagTable() {
  static std::vector<std::pair<std::string_view, TagHandlerFn>> t = reservedTable<TagHandlerFn>();
  return t;
}

template <typename Fn>
Fn find(const std::vector<std::pair<std::string_view, Fn>>& t, std::string_view name) {
  for (auto& [n, fn] : t)
    if (n == name) return fn;
  return nullptr;
}

}  // namespace

PageRegistration::PageRegistration(std::initializer_list<std::pair<const char*, ProducerFn>> producers,
                                   std::initializer_list<std::pair<const char*, HandlerFn>> handlers,
                                   std::initializer_list<std::pair<const char*, TagHandlerFn>> templates) {
  for (auto& p : producers) table<ProducerFn>().emplace_back(p.first, p.second);
  for (auto& h : handlers) table<HandlerFn>().emplace_back(h.first, h.second);
  for (auto& t : templates) tagTable().emplace_back(t.first, t.second);
}

ProducerFn findProducer(std::string_view name) { return find(table<ProducerFn>(), name); }
HandlerFn findHandler(std::string_view name) { return find(table<HandlerFn>(), name); }
TagHandlerFn findTagHandler(std::string_view name) { return find(tagTable(), name); }

bool producerExists(std::string_view name) {
  return findProducer(name) || (findTagHandler(name) && hasTemplate(name));
}

std::string runProducer(TWebModule1& m, std::string_view name) {
  if (ProducerFn p = findProducer(name)) return p(m);
  if (TagHandlerFn h = findTagHandler(name)) return produceTemplate(m, name, h);
  throw std::runtime_error("Ukendt sideskabelon " + std::string(name));
}

}  // namespace frame
