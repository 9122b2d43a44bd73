// Device services: internet reachability as the host reports it, the device model, random UUIDs.
// Main thread only (the host's reports reach the main thread through the runtime's queue).
#pragma once

#include <string>

namespace engine {

class Device {
 public:
  // Reachable until told otherwise; no probe is sent.
  static bool IsReachable();
  static void SetReachable(bool reachable);
  static const std::string& Model();
  static void SetModel(std::string model);
  // A random (version 4) UUID: 32 lower-case hex digits in groups 8-4-4-4-12.
  static std::string NewUuid();
};

}  // namespace engine
