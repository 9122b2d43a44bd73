// The base of single-instance components: the scene creates them (or ForceInstance does); the first
// one registers, a later duplicate on another node is refused and its node destroyed. An instance
// whose destruction is queued reads as absent at once (the engine's handles do), so it is never
// handed out, and a refused duplicate stops before its first Start. Main thread.
#pragma once

#include <string>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Event.h"
#include "platform/Handle.h"
#include "platform/Log.h"
#include "platform/Node.h"
#include "platform/ResetList.h"

namespace Tool::Util {

template <class T>
class ComponentSingleton : public engine::Component {
 public:
  // Raised when an instance has registered itself.
  inline static engine::StaticEvent<void()> InitComplte;
  // Raised when the registered instance is destroyed.
  inline static engine::StaticEvent<void()> DeleteSingle;

  // The registered component, or nullptr; never creates one.
  static T* Instance() { return instance.get().get(); }
  static bool IsInitialized() { return Instance() != nullptr; }

  // The registered component; when there is none, a new unnamed node with a T on it.
  static T* ForceInstance() {
    if (T* existing = Instance()) return existing;
    engine::Engine* e = engine::Engine::Current();
    if (!e) return nullptr;
    engine::Node* node = e->CreateNode("");
    node->AddComponent<T>();
    return Instance();
  }

  static engine::Subscription SubscribeInitComplte(std::function<void()> fn) {
    return InitComplte.Subscribe(std::move(fn));
  }
  static engine::Subscription SubscribeDeleteSingle(std::function<void()> fn) {
    return DeleteSingle.Subscribe(std::move(fn));
  }

  void Awake() override {
    T* current = Instance();
    if (current && current != this && current->node() != node()) {
      const std::string name = TypeName();
      engine::Log::Error(name + "为单例对象，但是场景中存在多个" + name + "，已删除本对象");
      engine().Destroy(node());
      return;
    }
    DeleteSingle.Clear();
    instance.get() = engine::Handle<T>(static_cast<T*>(this));
    if (InitComplte.HasSubscribers()) InitComplte.Raise();
  }

  void OnDestroy() override {
    // Instance() already reads empty here (the destroy was queued before this runs), so the stored
    // reference is compared with this component directly.
    if (instance.get().RefersTo(this)) {
      instance.get() = engine::Handle<T>();
      if (DeleteSingle.HasSubscribers()) DeleteSingle.Raise();
    }
    InitComplte.Clear();
  }

 protected:
  ComponentSingleton() = default;

 private:
  inline static engine::Resettable<engine::Handle<T>> instance{engine::Handle<T>()};
};

}  // namespace Tool::Util
