// Builds the main scene of a runtime: the components of the layer on their scene nodes, in the
// order the app's scene creates them.
#pragma once

#include "host/ProductSettings.h"

namespace engine {
class Engine;
}

namespace host {

class MainScene {
 public:
  // `settings`: the product's configuration, handed to the components that use it.
  static void Build(engine::Engine& engine, const ProductSettings& settings = {});
};

}  // namespace host
