// One asynchronous resource load: done once its completion has run on the main thread, with the
// decoded resource or nullptr. A frame task waits for it with `co_await WaitUntil([l]{ return
// l->done(); })`. Main thread only.
#pragma once

#include <memory>

#include "platform/assets/Asset.h"

namespace engine {

class AssetLoad {
 public:
  bool done() const { return done_; }
  const std::shared_ptr<const Asset>& asset() const { return asset_; }
  void Complete(std::shared_ptr<const Asset> asset) {
    asset_ = std::move(asset);
    done_ = true;
  }

 private:
  bool done_ = false;
  std::shared_ptr<const Asset> asset_;
};

}  // namespace engine
