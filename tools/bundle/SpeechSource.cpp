#include "SpeechSource.h"

#include <boost/json.hpp>
#include <set>

#include "BuildError.h"
#include "SourceFile.h"

namespace bundle {

namespace json = boost::json;

namespace {

void ReadVoice(const json::object& o, SpeechSynthesizer::Voice& voice, const std::string& where) {
  if (const json::value* v = o.if_contains("voice")) {
    if (!v->is_string() || v->get_string().empty()) throw BuildError(where + ": \"voice\" is not a text");
    voice.name = std::string(v->get_string());
  }
  const auto integer = [&](const char* key, int min, int max, int& out) {
    const json::value* v = o.if_contains(key);
    if (!v) return;
    if (!v->is_int64() || v->get_int64() < min || v->get_int64() > max) {
      throw BuildError(where + ": \"" + key + "\" is not a whole number in " + std::to_string(min) + ".." +
                       std::to_string(max));
    }
    out = static_cast<int>(v->get_int64());
  };
  integer("rate", 80, 450, voice.rate);
  integer("pitch", 0, 100, voice.pitch);
}

}  // namespace

std::vector<SpeechClip> SpeechSource::Read(const std::string& path) {
  const json::object root = SourceFile::ReadObject(path);
  SpeechSynthesizer::Voice common;
  ReadVoice(root, common, path);
  const json::value* clips = root.if_contains("clips");
  if (!clips || !clips->is_array() || clips->get_array().empty()) throw BuildError(path + ": \"clips\" is not a list of clips");
  std::vector<SpeechClip> out;
  std::set<std::string> names;
  for (const json::value& item : clips->get_array()) {
    const json::object* clip = item.if_object();
    const json::value* name = clip ? clip->if_contains("name") : nullptr;
    const json::value* text = clip ? clip->if_contains("text") : nullptr;
    if (!name || !name->is_string() || name->get_string().empty() || !text || !text->is_string() ||
        text->get_string().empty()) {
      throw BuildError(path + ": a clip has no \"name\" and \"text\"");
    }
    SpeechClip c{std::string(name->get_string()), std::string(text->get_string()), common};
    if (!names.insert(c.name).second) throw BuildError(path + ": clip \"" + c.name + "\" is listed twice");
    if (c.text.size() > kMaxTextBytes) throw BuildError(path + ": the text of \"" + c.name + "\" is too long");
    ReadVoice(*clip, c.voice, path + ": clip \"" + c.name + "\"");
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace bundle
