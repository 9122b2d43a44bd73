// Small stateless operations many subsystems share: reachability, time stamps, message ids, the
// weighted length test for Chinese text, cache file names, two node operations and the space
// replacement that keeps text from wrapping at spaces. Texts are UTF-8 and counted by code point.
#pragma once

#include <string>
#include <string_view>

namespace engine {
class Node;
}

namespace Tool::Util {

class CommonMethod {
 public:
  // A single U+00A0 (no-break space).
  static const std::string no_breaking_space;

  static bool IsHaveNet();
  // Milliseconds since the Unix epoch, rounded half to even, in decimal.
  static std::string GetTimeStamp();
  static std::string GetUUID();
  // True when the text's weight exceeds `length`: outside 7-bit ASCII and "?" weigh 2, others 1.
  static bool ReturnIsThanCharacter(std::string_view m_Path, int length);
  // The display weight that ReturnIsThanCharacter compares.
  static int DisplayWidth(std::string_view text);
  static std::string GetFilePath(std::string_view url, int count);
  // A relative path for the address under a cache folder that no address can lead out of: the
  // segments GetFilePath gives, each cleaned as GetFilePath cleans the segments it reduces and
  // without control characters, leaving out segments of only dots and white space ("", ".", "..").
  // Never absolute, never a backslash or NUL; "" when nothing usable is left (nothing to cache then).
  static std::string GetSafeFilePath(std::string_view url, int count);
  static void SetParent(engine::Node* parent, engine::Node* child);
  static std::string SetNoSpaceContent(std::string_view content);
  static std::string CurrentDeviceModel();
  static void ReContentYPos(engine::Node* tran);
};

}  // namespace Tool::Util
