#include "platform/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/Engine.h"
#include "platform/Node.h"

namespace engine {

Component::~Component() {
  if (node_) {
    node_->engine().tasks().StopOwner(this);
    node_->engine().Unregister(this);
  }
}

Engine& Component::engine() const { return node_->engine(); }

bool Component::IsActiveAndEnabled() const {
  return enabled && !destroyPending_ && node_ && node_->activeInHierarchy();
}

TaskId Component::StartTask(Task task) {
  if (!node_ || destroyPending_) return 0;
  return engine().tasks().Start(this, std::move(task));
}

void Component::StopTask(TaskId id) {
  if (node_) engine().tasks().Stop(id);
}

void Component::StopAllTasks() {
  if (node_) engine().tasks().StopOwner(this);
}

std::string Component::TypeName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Keep the last name of a qualified name, ignoring "::" inside template arguments.
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '<') ++depth;
    if (name[i] == '>') --depth;
    if (depth == 0 && name.compare(i, 2, "::") == 0) start = i + 2;
  }
  return name.substr(start);
}

}  // namespace engine
