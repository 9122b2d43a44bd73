// The record mapper's front door: a record (or any value the mapper knows) to compact JSON text
// and back. See JsonWriter and JsonReader for the rules, JsonNames for records with names of their
// own. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace engine {

class Json {
 public:
  template <class T>
  static std::string ToJson(const T& value) {
    return JsonWriter::Write(value);
  }

  // False, with the reason in `error` (when given), if the text is not valid JSON or does not fit T;
  // `out` is then unchanged.
  template <class T>
  static bool FromJson(std::string_view text, T& out, std::string* error = nullptr) {
    return JsonReader::Read(text, out, error);
  }
};

}  // namespace engine
