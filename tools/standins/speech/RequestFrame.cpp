#include "RequestFrame.h"

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>

#include "Base64.h"

namespace standins::speech {
namespace {

namespace json = boost::json;
using Refusal = RequestFrame::Refusal;

const json::object* ObjectAt(const json::object& parent, std::string_view key) {
  const json::value* v = parent.if_contains(key);
  return v ? v->if_object() : nullptr;
}

const json::string* StringAt(const json::object& parent, std::string_view key) {
  const json::value* v = parent.if_contains(key);
  return v ? v->if_string() : nullptr;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    uint32_t point = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      point = (point << 6) | (d & 0x3F);
    }
    if ((extra == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
        (extra == 3 && (point < 0x10000 || point > 0x10FFFF))) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

Refusal Missing(std::string_view path) { return {RequestFrame::kMissing, "param validate error: " + std::string(path) + " is required"}; }
Refusal Invalid(std::string_view name) { return {RequestFrame::kBadValue, "get invalid " + std::string(name)}; }

// An optional 0 ... 100 setting of business; nullopt when it is absent or fits.
std::optional<Refusal> ReadLevel(const json::object& business, std::string_view name, int& out) {
  const json::value* v = business.if_contains(name);
  if (!v) return std::nullopt;
  if (!v->is_int64() || v->as_int64() < 0 || v->as_int64() > 100) return Invalid(name);
  out = static_cast<int>(v->as_int64());
  return std::nullopt;
}

}  // namespace

std::variant<RequestFrame::Request, RequestFrame::Refusal> RequestFrame::Parse(std::string_view frame,
                                                                               std::string_view appId) {
  json::error_code ec;
  const json::value parsed = json::parse(frame, ec);
  if (ec || !parsed.is_object()) return Refusal{kBadJson, "parse request json error"};
  const json::object& root = parsed.as_object();
  Request request;

  const json::object* common = ObjectAt(root, "common");
  const json::string* app = common ? StringAt(*common, "app_id") : nullptr;
  if (!app || app->empty()) return Refusal{kBadAppId, "appid cannot be empty"};
  if (*app != appId) return Refusal{kBadAppId, "invalid appid"};
  request.appId = std::string(*app);

  const json::object* business = ObjectAt(root, "business");
  if (!business) return Missing("business");
  const json::string* vcn = StringAt(*business, "vcn");
  if (!vcn || vcn->empty()) return Missing("business.vcn");
  request.vcn = std::string(*vcn);
  const json::string* aue = StringAt(*business, "aue");
  if (!aue) return Missing("business.aue");
  if (*aue != "raw") return Invalid("aue");
  if (business->if_contains("auf")) {
    const json::string* auf = StringAt(*business, "auf");
    if (!auf || *auf != "audio/L16;rate=16000") return Invalid("auf");
  }
  const json::string* tte = StringAt(*business, "tte");
  if (!tte) return Missing("business.tte");
  if (*tte != "UTF8") return Invalid("tte");
  for (const auto& [name, slot] : {std::pair<std::string_view, int*>{"speed", &request.speed},
                                   {"pitch", &request.pitch},
                                   {"volume", &request.volume}}) {
    if (auto refusal = ReadLevel(*business, name, *slot)) return *refusal;
  }

  const json::object* data = ObjectAt(root, "data");
  if (!data) return Missing("data");
  const json::value* status = data->if_contains("status");
  if (!status) return Missing("data.status");
  if (!status->is_int64() || status->as_int64() != 2) return Invalid("status");
  const json::string* text = StringAt(*data, "text");
  if (!text || text->empty()) return Missing("data.text");
  auto decoded = Base64::Decode(std::string_view(text->data(), text->size()));
  if (!decoded) return Refusal{kBadBase64, "parse base64 string error"};
  if (decoded->size() >= kMaxTextBytes) return Refusal{kTextLength, "text length invalid"};
  if (!IsUtf8(*decoded)) return Invalid("text encoding");
  request.text = std::move(*decoded);
  return request;
}

}  // namespace standins::speech
