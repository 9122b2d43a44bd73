/*
 * Holds the behaviour factories by name in a map that is created on first use, so registering
 * works even during static initialisation.
 */
#include "platform/anim/StateBehaviour.h"

#include <map>

namespace engine {

namespace {

std::map<std::string, StateBehaviour::Factory, std::less<>>& Factories() {
  static std::map<std::string, StateBehaviour::Factory, std::less<>> factories;
  return factories;
}

}  // namespace

void StateBehaviour::Register(std::string name, Factory factory) { Factories()[std::move(name)] = std::move(factory); }

std::unique_ptr<StateBehaviour> StateBehaviour::Make(std::string_view name) {
  auto& factories = Factories();
  auto it = factories.find(name);
  // Calling an empty std::function would throw, so one counts as unregistered.
  if (it == factories.end() || !it->second) return nullptr;
  return it->second();
}

}  // namespace engine
