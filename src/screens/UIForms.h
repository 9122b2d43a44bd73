// The part of the screen protocol that every named overlay screen shares: the screen shows itself
// when the show event names it, and closes when the event names another screen or when all
// screens are closed. `T` names itself with `T::FormsName` and may react to its own closing with
// OnClosed. Only visibility is kept here; the closing animations come with the screens' widgets.
// Main thread only.
#pragma once

#include <string>

#include "foundation/ComponentSingleton.h"
#include "platform/Event.h"
#include "screens/UIMgr.h"

template <class T>
class UIForms : public Tool::Util::ComponentSingleton<T> {
 public:
  bool IsShown() const { return isShown_; }

  // Raises the show event with this screen's name (every other screen closes) and returns the
  // screen, or nullptr while it is not loaded.
  static T* Open() {
    UIMgr::ShowUIFormsAction.Raise(T::FormsName);
    return T::Instance();
  }

  void Awake() override {
    Tool::Util::ComponentSingleton<T>::Awake();
    if (T::Instance() != static_cast<T*>(this)) return;
    showSub_ = UIMgr::ShowUIFormsAction.Subscribe([this](const std::string& name) { OnShowUIFormsAction(name); });
    closeSub_ = UIMgr::CloseUIFormsAction.Subscribe([this](bool isdirectClose) { OnCloseUIFormsAction(isdirectClose); });
  }
  void OnDestroy() override {
    showSub_.Reset();
    closeSub_.Reset();
    Tool::Util::ComponentSingleton<T>::OnDestroy();
  }

 protected:
  UIForms() = default;

  void OnShowUIFormsAction(const std::string& name) {
    if (name == T::FormsName) {
      isShown_ = true;
    } else if (isShown_) {
      Close();
    }
  }
  void OnCloseUIFormsAction(bool /*isdirectClose*/) {
    if (isShown_) Close();
  }
  // A fill operation of the screen makes it visible too (it animates in).
  void MarkShown() { isShown_ = true; }
  virtual void OnClosed() {}

 private:
  void Close() {
    isShown_ = false;
    OnClosed();
  }

  engine::Subscription showSub_, closeSub_;
  bool isShown_ = false;
};
