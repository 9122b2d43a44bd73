// Builds the main scene of a runtime: the components of the layer on their scene nodes, in the
// order the app's scene creates them.
#pragma once

namespace engine {
class Engine;
}

namespace host {

class MainScene {
 public:
  static void Build(engine::Engine& engine);
};

}  // namespace host
