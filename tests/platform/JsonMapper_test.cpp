// The record mapper: JSON form of records (base members first, null for empty optionals, custom
// names), reading rules (wrong types, missing and unknown members, null, number ranges) and the
// limits that protect it from hostile documents.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe.hpp>
#include <boost/json/parse.hpp>

#include "platform/json/Json.h"
#include "support/RowName.h"

namespace {

// Shared base of TextCard and MenuCard. An untouched card is written as null, null, 0, so the
// expected texts of the writer tests depend on these defaults.
struct BaseCard {
  std::optional<std::string> content;
  std::optional<std::string> messageId;
  int bottomExtraType = 0;
  bool operator==(const BaseCard&) const = default;
};
// The order of this list is the order of the members in the expected JSON, so reordering it
// changes the texts that the writer tests compare.
BOOST_DESCRIBE_STRUCT(BaseCard, (), (content, messageId, bottomExtraType))

struct TextCard : BaseCard {
  int isEndStatue = 0;
  // The defaulted comparison covers the BaseCard part as well, so a round trip that lost an
  // inherited member would compare unequal.
  bool operator==(const TextCard&) const = default;
};
// Naming BaseCard here makes the inherited members reachable through the description. Without it
// only isEndStatue would be described, and the texts that start with content and messageId would
// no longer match.
BOOST_DESCRIBE_STRUCT(TextCard, (BaseCard), (isEndStatue))

struct Choice {
  std::optional<std::string> questionItemId;
  std::optional<std::string> questionItemDesc;
  bool operator==(const Choice&) const = default;
};
BOOST_DESCRIBE_STRUCT(Choice, (), (questionItemId, questionItemDesc))

struct MenuCard : BaseCard {
  bool signal = false;
  std::optional<std::vector<Choice>> questions;
  bool operator==(const MenuCard&) const = default;
};
BOOST_DESCRIBE_STRUCT(MenuCard, (BaseCard), (signal, questions))

struct Reminder {
  std::optional<std::string> messageId;
  int id = 0;
  std::vector<int> week;
  // The default is not empty on purpose of the reading tests: a member left alone reads "every
  // day", while one that was read as "" is really empty.
  std::string weekStr = "every day";
  std::map<std::string, std::string> labels;
  bool operator==(const Reminder&) const = default;
};
BOOST_DESCRIBE_STRUCT(Reminder, (), (messageId, id, week, weekStr, labels))

struct Numbers {
  // One member for each number width that the range tests aim at. All start at zero, so comparing
  // a whole record also shows that a read touched no other member.
  std::int8_t i8 = 0;
  std::uint8_t u8 = 0;
  int i32 = 0;
  std::uint32_t u32 = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  double d = 0;
  float f = 0;
  bool operator==(const Numbers&) const = default;
};
BOOST_DESCRIBE_STRUCT(Numbers, (), (i8, u8, i32, u32, i64, u64, d, f))

enum class Kind : int { Connect = 1, Ack = 7 };

// A record without members. It is written as {} inside Envelope.
struct Empty {
  bool operator==(const Empty&) const = default;
};
BOOST_DESCRIBE_STRUCT(Empty, (), ())

struct Envelope {
  std::string action;
  // Holds any JSON document. The nesting tests use it as well, because it accepts arrays of any
  // depth up to the reader's limit.
  boost::json::value data;
  // The enum travels as its number: Kind::Ack is written as 7, and the text "Ack" is refused when
  // read.
  Kind kind = Kind::Connect;
  Empty params;
  std::optional<TextCard> card;
  bool operator==(const Envelope&) const = default;
};
BOOST_DESCRIBE_STRUCT(Envelope, (), (action, data, kind, params, card))

struct Profile {
  std::string userId;
  std::string userName = "Vessa";
  std::string clothName;
  std::string voiceStyle;
  bool operator==(const Profile&) const = default;
};
BOOST_DESCRIBE_STRUCT(Profile, (), (userId, userName, clothName, voiceStyle))

}  // namespace

// A specialization must be declared in the namespace of its template, so the unnamed namespace is
// closed before it and opened again after it. It also has to stand before the first use of the
// mapper with Profile.
template <>
struct engine::JsonNames<Profile> {
  // Lets "userid" and "USERNAME" find their members when reading. Records without this setting,
  // such as Reminder, match names exactly.
  static constexpr bool caseInsensitive = true;
  // Each pair gives the C++ member name first and the JSON name second. The JSON name is the one
  // written and the one shown in error messages.
  static constexpr JsonName names[] = {
      {"userId", "UserId"}, {"userName", "UserName"}, {"clothName", "ClothName"}, {"voiceStyle", "VoiceStyle"}};
};

namespace {

using engine::Json;

// Reads text into a fresh T and returns it. A failed read marks the test as failed and prints the
// text with the error, but does not stop it, so the caller then goes on with the unread value.
template <class T>
T ReadOk(std::string_view text) {
  T value{};
  std::string error;
  EXPECT_TRUE(Json::FromJson(text, value, &error)) << text << " -> " << error;
  return value;
}

// ---- writing ----

TEST(JsonWriter, CardWritesBaseMembersFirstAndEveryMemberWithNullForUnset) {
  // Only the two optionals are set. The two integers must still appear with their zeros, after the
  // order base first, then derived.
  TextCard card;
  card.content = "你好";
  card.messageId = "m-1";
  EXPECT_EQ(Json::ToJson(card), R"({"content":"你好","messageId":"m-1","bottomExtraType":0,"isEndStatue":0})");
}

TEST(JsonWriter, OptionalTextAndListsDistinguishNullFromEmpty) {
  MenuCard unset;
  EXPECT_EQ(Json::ToJson(unset),
            R"({"content":null,"messageId":null,"bottomExtraType":0,"signal":false,"questions":null})");

  MenuCard empty;
  empty.content = "";
  // Creates a list that is present but has no elements. It is written as [], while the disengaged
  // optional above is written as null.
  empty.questions.emplace();
  EXPECT_EQ(Json::ToJson(empty),
            R"({"content":"","messageId":null,"bottomExtraType":0,"signal":false,"questions":[]})");

  MenuCard filled;
  filled.signal = true;
  // The second choice mixes both states in one element: a missing id becomes null and an empty
  // description becomes "".
  filled.questions = std::vector<Choice>{{"1", "饮食"}, {std::nullopt, ""}};
  EXPECT_EQ(Json::ToJson(filled),
            R"({"content":null,"messageId":null,"bottomExtraType":0,"signal":true,"questions":)"
            R"([{"questionItemId":"1","questionItemDesc":"饮食"},{"questionItemId":null,"questionItemDesc":""}]})");
}

TEST(JsonWriter, ListsOfIntegersMapsNestedRecordsEnumsAndDocuments) {
  Reminder reminder;
  reminder.id = 12;
  reminder.week = {1, 3, 5};
  // The entries are given as b, a but std::map keeps its keys sorted, so the expected text has a
  // before b.
  reminder.labels = {{"b", "二"}, {"a", "一"}};
  EXPECT_EQ(Json::ToJson(reminder),
            R"({"messageId":null,"id":12,"week":[1,3,5],"weekStr":"every day","labels":{"a":"一","b":"二"}})");

  Envelope envelope;
  envelope.action = "send";
  envelope.data = boost::json::parse(R"({"k":[1,"二",null]})");
  envelope.kind = Kind::Ack;
  // An engaged optional holding a default card is written as a full object with its null members,
  // not as null.
  envelope.card = TextCard{};
  EXPECT_EQ(Json::ToJson(envelope),
            R"({"action":"send","data":{"k":[1,"二",null]},"kind":7,"params":{},)"
            R"("card":{"content":null,"messageId":null,"bottomExtraType":0,"isEndStatue":0}})");
}

TEST(JsonWriter, CustomNamesAreWritten) {
  // Aggregate initialization fills the members in declaration order, so the four texts belong to
  // userId, userName, clothName and voiceStyle.
  EXPECT_EQ(Json::ToJson(Profile{"u1", "小美", "vessa_nursecloth", "温婉贴心"}),
            R"({"UserId":"u1","UserName":"小美","ClothName":"vessa_nursecloth","VoiceStyle":"温婉贴心"})");
}

struct EscapeCase {
  const char* name;
  // A std::string rather than a C string, because one row contains a zero byte.
  std::string text;
  std::string json;
};

class JsonStringEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringEscape, WritesValidJsonWithRawUtf8) {
  std::string out;
  // AppendString adds the surrounding quotes itself and appends to out, so out must start empty
  // for the comparison.
  engine::JsonWriter::AppendString(out, GetParam().text);
  EXPECT_EQ(out, GetParam().json);
  // Whatever went in, the result is a JSON string a strict parser accepts.
  boost::system::error_code ec;
  // This overload reports a failure through ec instead of throwing, so a bad result fails the
  // expectation below with its message.
  boost::json::parse(out, ec);
  EXPECT_FALSE(ec) << ec.message();
}

// Invalid UTF-8 is replaced byte by byte: the two bytes e6 b8 of an unfinished sequence give two
// U+FFFD, and the three bytes ed a0 80 of an encoded surrogate give three. The control row passes
// the length 3 because the zero byte would otherwise end the text. The literal after \xff is split
// because the b that follows would be taken as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringEscape,
    ::testing::Values(
        EscapeCase{"Plain", "abc", R"("abc")"},
        EscapeCase{"ChineseStaysRaw", "温婉贴心，俏皮可爱。", "\"温婉贴心，俏皮可爱。\""},
        EscapeCase{"QuoteAndBackslash", R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
        EscapeCase{"ShortControlEscapes", "\n\t\r\b\f", R"("\n\t\r\b\f")"},
        EscapeCase{"OtherControlsAsUnicodeEscapes", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
        EscapeCase{"DeleteAndLineSeparatorStayRaw", "\x7f\u2028", "\"\x7f\u2028\""},
        EscapeCase{"EmojiStaysRaw", "\U0001F600", "\"\U0001F600\""},
        EscapeCase{"InvalidByteBecomesReplacement", "a\xff" "b", "\"a\uFFFDb\""},
        EscapeCase{"TruncatedSequenceBecomesReplacements", "\xe6\xb8", "\"\uFFFD\uFFFD\""},
        EscapeCase{"EncodedSurrogateIsInvalid", "\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
        EscapeCase{"RealReplacementCharacterStays", "\uFFFD", "\"\uFFFD\""}),
    test::RowName());

TEST(JsonWriter, NumbersAtTheirLimits) {
  Numbers n;
  // The signed members take their lowest value and the unsigned ones their highest, where a detour
  // through a narrower or differently signed type would show. The 8-bit members must come out as
  // numbers, not as characters.
  n.i8 = -128;
  n.u8 = 255;
  n.i32 = std::numeric_limits<int>::min();
  n.u32 = std::numeric_limits<std::uint32_t>::max();
  n.i64 = std::numeric_limits<std::int64_t>::min();
  n.u64 = std::numeric_limits<std::uint64_t>::max();
  // A whole double is expected as 1.0, not 1, so the text still shows a floating-point number.
  n.d = 1;
  // 0.5 is exact in binary, so the float has a short text with no rounding digits.
  n.f = 0.5f;
  EXPECT_EQ(Json::ToJson(n),
            R"({"i8":-128,"u8":255,"i32":-2147483648,"u32":4294967295,"i64":-9223372036854775808,)"
            R"("u64":18446744073709551615,"d":1.0,"f":0.5})");
  // The same limits must also be accepted when read back, so the reader's range checks have to
  // include both ends.
  EXPECT_EQ(ReadOk<Numbers>(Json::ToJson(n)), n);
}

TEST(JsonWriter, DoublesReadBackExactlyAndNonFiniteBecomesNull) {
  // -2.5e-300 is one that Boost.JSON 1.81's own conversion rounds wrongly.
  for (double d : {0.1, -2.5e-300, 1e300, 123456789.125, 5e-324, std::numeric_limits<double>::max()}) {
    // The values range from 5e-324, the smallest positive double, up to the largest finite one.
    // They are compared with ==, so the text must carry enough digits to restore the very same
    // value.
    Numbers n;
    n.d = d;
    EXPECT_EQ(ReadOk<Numbers>(Json::ToJson(n)).d, d) << Json::ToJson(n);
  }
  std::string out;
  // JSON has no form for NaN or infinity. Both calls append to the same string, which is why the
  // result is the word null twice.
  engine::JsonWriter::AppendDouble(out, std::numeric_limits<double>::quiet_NaN());
  engine::JsonWriter::AppendDouble(out, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(out, "nullnull");
}

// ---- reading ----

TEST(JsonReader, RoundTripsEveryKindOfMember) {
  MenuCard menu;
  menu.content = "";
  // The quotes, the backslash and the newline must all be escaped when written and restored when
  // read.
  menu.messageId = "id \"q\" \\ \n";
  menu.bottomExtraType = -3;
  menu.signal = true;
  menu.questions = std::vector<Choice>{{"1", "一"}, {std::nullopt, std::nullopt}};
  EXPECT_EQ(ReadOk<MenuCard>(Json::ToJson(menu)), menu);

  Reminder reminder;
  reminder.messageId = "m";
  // An empty list and an empty text are written as [] and "", and must come back empty. For
  // weekStr this also shows that "" replaces the default "every day".
  reminder.week = {};
  reminder.weekStr = "";
  // The empty string is a valid key, and keys outside ASCII must survive as well.
  reminder.labels = {{"", "空"}, {"键", ""}};
  EXPECT_EQ(ReadOk<Reminder>(Json::ToJson(reminder)), reminder);

  Envelope envelope;
  envelope.action = "a";
  // The document mixes a fraction, a boolean and a nested null, and is compared as a parsed value
  // rather than as text.
  envelope.data = boost::json::parse(R"({"x":[1.5,true,{"y":null}]})");
  envelope.kind = Kind::Ack;
  envelope.card = TextCard{};
  envelope.card->isEndStatue = 2;
  EXPECT_EQ(ReadOk<Envelope>(Json::ToJson(envelope)), envelope);

  // The empty userName has to replace the default "Vessa" when it is read back. An empty text is a
  // value, not a missing member.
  const Profile profile{"", "", "vessa_nursecloth", "俏皮可爱"};
  EXPECT_EQ(ReadOk<Profile>(Json::ToJson(profile)), profile);
}

TEST(JsonReader, MissingMembersKeepDefaultsAndUnknownOnesAreIgnored) {
  // The unknown member holds an object with a list inside, so the reader has to skip a whole
  // nested value and still go on with what follows.
  const auto r = ReadOk<Reminder>(R"({"id":4,"unknown":{"deep":[1,2]},"Week":[9]})");
  EXPECT_EQ(r.id, 4);
  EXPECT_TRUE(r.week.empty());  // "Week" is not "week": this record reads with exact case
  EXPECT_EQ(r.weekStr, "every day");
  EXPECT_FALSE(r.messageId.has_value());
}

TEST(JsonReader, NullEmptiesOptionalsAndKeepsOtherDefaults) {
  Reminder r;
  r.messageId = "before";
  // The list and the map are filled beforehand, so the checks can tell "kept as it was" from
  // "reset to the default". After the null, week must still be {1}.
  r.week = {1};
  r.labels = {{"k", "v"}};
  std::string error;
  // Null leaves lists, texts and maps alone, but a plain integer does not take it: the rejecting
  // row NullIntoInt expects an error for the id.
  ASSERT_TRUE(Json::FromJson(R"({"messageId":null,"week":null,"weekStr":null,"labels":null})", r, &error))
      << error;
  EXPECT_FALSE(r.messageId.has_value());
  EXPECT_EQ(r.week, std::vector<int>{1});
  EXPECT_EQ(r.weekStr, "every day");
  EXPECT_EQ(r.labels.size(), 1u);

  MenuCard m;
  // Makes a list with one default Choice, so the null below has something to remove.
  m.questions.emplace(1);
  ASSERT_TRUE(Json::FromJson(R"({"questions":null})", m, &error)) << error;
  EXPECT_FALSE(m.questions.has_value());
}

TEST(JsonReader, ListsAndMapsAreReplacedNotMerged) {
  Reminder r;
  // Three old elements against one new one: merging or overwriting in place would leave 2 and 3
  // behind.
  r.week = {1, 2, 3};
  r.labels = {{"old", "x"}};
  std::string error;
  ASSERT_TRUE(Json::FromJson(R"({"week":[7],"labels":{"new":"y"}})", r, &error)) << error;
  EXPECT_EQ(r.week, std::vector<int>{7});
  EXPECT_EQ(r.labels, (std::map<std::string, std::string>{{"new", "y"}}));
}

TEST(JsonReader, RepeatedMemberTakesTheLastValue) {
  EXPECT_EQ(ReadOk<Reminder>(R"({"id":1,"id":2})").id, 2);
  // Both spellings name the same member because Profile ignores case, so they count as a
  // repetition and the later "b" wins.
  EXPECT_EQ(ReadOk<Profile>(R"({"UserId":"a","userid":"b"})").userId, "b");
}

TEST(JsonReader, CustomNamesReadWithoutRegardToCase) {
  const auto p = ReadOk<Profile>(R"({"userid":"u","USERNAME":"名","clothName":"c","VoiceStyle":"v","Other":1})");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(p, (Profile{"u", "名", "c", "v"}));
  // A member that is missing keeps its default.
  EXPECT_EQ(ReadOk<Profile>(R"({"UserId":"u"})").userName, "Vessa");
}

// One refused document with the exact message expected. The reading step is stored as a function
// so that rows with different target types can share one suite.
struct WrongCase {
  const char* name;
  std::function<bool(std::string_view, std::string*)> read;
  const char* json;
  const char* error;
};

// Builds the reading step for T. It compares the target before and after the read, so T needs an
// equality operator, and a member read successfully before the failing one must not show in the
// target either.
template <class T>
std::function<bool(std::string_view, std::string*)> Into() {
  return [](std::string_view text, std::string* error) {
    T target{};
    const T before = target;
    const bool ok = Json::FromJson(text, target, error);
    EXPECT_EQ(target, before) << "a failed read must leave the target unchanged";
    return ok;
  };
}

class JsonReaderRejects : public ::testing::TestWithParam<WrongCase> {};

TEST_P(JsonReaderRejects, WithAMessageNamingTheMember) {
  std::string error;
  EXPECT_FALSE(GetParam().read(GetParam().json, &error));
  // The whole message is compared, so a change in its wording or in the path notation breaks these
  // rows.
  EXPECT_EQ(error, GetParam().error);
}

// The message starts with the path to the bad value: a dot before members and map keys, an index
// in brackets for list elements, as in questions[1].questionItemId. A failure at the top level has
// no path and no colon. The row with "username" expects "UserName", the declared name rather than
// the spelling in the document.
INSTANTIATE_TEST_SUITE_P(
    WrongTypes, JsonReaderRejects,
    ::testing::Values(
        WrongCase{"StringIntoInt", Into<Reminder>(), R"({"id":"5"})", "id: expected an integer, got a string"},
        WrongCase{"IntIntoOptionalString", Into<Reminder>(), R"({"messageId":5})",
                  "messageId: expected a string, got a number"},
        WrongCase{"IntIntoString", Into<Reminder>(), R"({"weekStr":5})", "weekStr: expected a string, got a number"},
        WrongCase{"ObjectIntoArray", Into<Reminder>(), R"({"week":{}})", "week: expected an array, got an object"},
        WrongCase{"BadArrayElement", Into<Reminder>(), R"({"week":[1,"x"]})",
                  "week[1]: expected an integer, got a string"},
        WrongCase{"BadMapValue", Into<Reminder>(), R"({"labels":{"a":"1","b":2}})",
                  "labels.b: expected a string, got a number"},
        WrongCase{"ArrayIntoMap", Into<Reminder>(), R"({"labels":[]})", "labels: expected an object, got an array"},
        WrongCase{"NullIntoInt", Into<Reminder>(), R"({"id":null})", "id: expected an integer, got null"},
        WrongCase{"BoolIntoInt", Into<Reminder>(), R"({"id":true})", "id: expected an integer, got a boolean"},
        WrongCase{"IntIntoBool", Into<MenuCard>(), R"({"signal":1})", "signal: expected a boolean, got a number"},
        WrongCase{"StringIntoBool", Into<MenuCard>(), R"({"signal":"true"})",
                  "signal: expected a boolean, got a string"},
        WrongCase{"DeepInList", Into<MenuCard>(), R"({"content":"ok","questions":[{},{"questionItemId":1}]})",
                  "questions[1].questionItemId: expected a string, got a number"},
        WrongCase{"StringIntoRecord", Into<Envelope>(), R"({"card":"x"})", "card: expected an object, got a string"},
        WrongCase{"InheritedMember", Into<Envelope>(), R"({"card":{"bottomExtraType":[]}})",
                  "card.bottomExtraType: expected an integer, got an array"},
        WrongCase{"StringIntoEnum", Into<Envelope>(), R"({"kind":"Ack"})", "kind: expected an integer, got a string"},
        WrongCase{"CustomNameInMessage", Into<Profile>(), R"({"username":1})",
                  "UserName: expected a string, got a number"},
        WrongCase{"TopLevelArray", Into<Reminder>(), "[]", "expected an object, got an array"},
        WrongCase{"TopLevelNull", Into<Reminder>(), "null", "expected an object, got null"},
        WrongCase{"TopLevelString", Into<std::vector<int>>(), R"("1,2")", "expected an array, got a string"}),
    test::RowName());

struct NumberCase {
  const char* name;
  const char* json;
  bool accepted;
  Numbers expected;  // when accepted
};

// Builds the expected record inside a table row: it starts from all zeros and lets set change the
// members that matter.
Numbers With(std::function<void(Numbers&)> set) {
  Numbers n;
  set(n);
  return n;
}

class JsonReaderNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(JsonReaderNumbers, FollowTheTargetRange) {
  Numbers n;
  std::string error;
  const bool ok = Json::FromJson(GetParam().json, n, &error);
  // Stops here when the verdict is wrong, so the record is compared only after a read that was
  // meant to succeed.
  ASSERT_EQ(ok, GetParam().accepted) << error;
  if (ok) {
    EXPECT_EQ(n, GetParam().expected);
  } else {
    EXPECT_FALSE(error.empty());
  }
}

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();

// What counts is the value, not its notation: 2.0 fits an integer, 2.5 does not, and 4e9 fits 32
// unsigned bits, whose maximum is 4294967295. The refused rows sit just past the edge: 128 for
// int8, 2147483648 for int, 9223372036854775808 for int64. 1.8446744073709552e19 is 2^64 as a
// double, one more than uint64 can hold, while -9.223372036854775808e18 is exactly the lowest
// int64.
INSTANTIATE_TEST_SUITE_P(
    Ranges, JsonReaderNumbers,
    ::testing::Values(
        NumberCase{"Int8Max", R"({"i8":127})", true, With([](Numbers& n) { n.i8 = 127; })},
        NumberCase{"Int8Overflow", R"({"i8":128})", false, {}},
        NumberCase{"NegativeIntoUnsigned", R"({"u8":-1})", false, {}},
        NumberCase{"IntegralDouble", R"({"i32":2.0,"u32":4e9})", true,
                   With([](Numbers& n) { n.i32 = 2, n.u32 = 4000000000u; })},
        NumberCase{"FractionalDouble", R"({"i32":2.5})", false, {}},
        NumberCase{"Int32Overflow", R"({"i32":2147483648})", false, {}},
        NumberCase{"Int64MinAsDouble", R"({"i64":-9.223372036854775808e18})", true,
                   With([](Numbers& n) { n.i64 = kInt64Min; })},
        NumberCase{"Uint64Max", R"({"u64":18446744073709551615})", true, With([](Numbers& n) { n.u64 = kUint64Max; })},
        NumberCase{"Uint64IntoInt64", R"({"i64":9223372036854775808})", false, {}},
        NumberCase{"TwoToThe64AsDouble", R"({"u64":1.8446744073709552e19})", false, {}},
        NumberCase{"HugeDoubleIntoInt", R"({"i64":1e300})", false, {}},
        NumberCase{"IntegerIntoDouble", R"({"d":5,"f":-3})", true, With([](Numbers& n) { n.d = 5, n.f = -3; })},
        NumberCase{"DoubleTooLargeForFloat", R"({"f":1e300})", false, {}},
        NumberCase{"StringIntoDouble", R"({"d":"1"})", false, {}}),
    test::RowName());

// ---- hostile documents ----

struct ParseCase {
  const char* name;
  std::string text;
};

class JsonParseRejects : public ::testing::TestWithParam<ParseCase> {};

TEST_P(JsonParseRejects, WithAnErrorAndNoThrow) {
  Envelope envelope;
  // Several rows contain a valid "action":"a" before the error, so this value shows that nothing
  // read before the failure reaches the target.
  envelope.action = "kept";
  std::string error;
  EXPECT_FALSE(Json::FromJson(GetParam().text, envelope, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(envelope.action, "kept");
}

// Nested(2) gives {"data":[[]]}. The enclosing object is a level of its own, so the document is
// depth + 1 levels deep.
std::string Nested(int depth) {
  return R"({"data":)" + std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']') +
         "}";
}

// c0 af is a two-byte form of the slash, which UTF-8 forbids because one byte is enough. 1e400
// lies beyond the largest double, about 1.8e308. The last two rows take their sizes from the
// reader's own constants, so they move along when a limit is changed.
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonParseRejects,
    ::testing::Values(ParseCase{"Empty", ""}, ParseCase{"Truncated", R"({"action":"a)"},
                      ParseCase{"TrailingGarbage", R"({"action":"a"} x)"},
                      ParseCase{"TrailingComma", R"({"action":"a",})"},
                      ParseCase{"Comment", R"({"action":"a" /* c */})"},
                      ParseCase{"InvalidUtf8", "{\"action\":\"\xff\"}"},
                      ParseCase{"OverlongUtf8", "{\"action\":\"\xc0\xaf\"}"},
                      ParseCase{"NumberTooLargeForADouble", R"({"data":[1e400]})"},
                      ParseCase{"TooDeep", Nested(static_cast<int>(engine::JsonReader::kMaxDepth) + 1)},
                      ParseCase{"TooLarge", std::string(engine::JsonReader::kMaxDocumentBytes + 1, ' ')}),
    test::RowName());

TEST(JsonReader, NestingJustInsideTheLimitIsRead) {
  // kMaxDepth - 1 arrays and the object around them make exactly kMaxDepth levels, the deepest
  // document expected to be read.
  const auto envelope = ReadOk<Envelope>(Nested(static_cast<int>(engine::JsonReader::kMaxDepth) - 1));
  EXPECT_TRUE(envelope.data.is_array());
}

TEST(JsonWriter, DocumentMembersAreWrittenAsValidJson) {
  Envelope envelope;
  // A document built in code can hold what parsed text cannot: an infinity and a byte that is not
  // UTF-8. The writer must turn them into null and a replacement character, and must escape the
  // quote in the key too.
  envelope.data = boost::json::object{{"q\"", "a\\\n"},
                                      {"n", boost::json::array{1.5, -2, std::numeric_limits<double>::infinity()}},
                                      {"bad", "\xff"}};
  const std::string text = Json::ToJson(envelope.data);
  EXPECT_EQ(text, R"({"q\"":"a\\\n","n":[1.5,-2,null],"bad":"�"})");
  EXPECT_TRUE(ReadOk<Envelope>(Json::ToJson(envelope)).data.is_object());
}

TEST(JsonReader, NumberTooSmallForADoubleReadsAsZero) {
  // 1e-400 is below the smallest positive double and is rounded to zero, whereas 1e400 in the
  // rejecting rows is an error.
  EXPECT_EQ(ReadOk<Numbers>(R"({"d":1e-400})").d, 0.0);
}

TEST(JsonReader, DocumentMembersAndEscapedTextReadBack) {
  const auto e = ReadOk<Envelope>(R"({"action":"\u4f60\"\\\n","data":{"x":[1,"二"]},"kind":7})");
  EXPECT_EQ(e.action, "你\"\\\n");
  EXPECT_EQ(e.data, boost::json::parse(R"({"x":[1,"二"]})"));
  EXPECT_EQ(e.kind, Kind::Ack);
}

}  // namespace

namespace {

// A record with one member whose JSON already exists as text. The mapper puts that text into the
// output without quoting or escaping it.
struct PreWritten {
  int kind = 0;
  engine::RawJson body;
};
BOOST_DESCRIBE_STRUCT(PreWritten, (), (kind, body))

TEST(RawJsonMember, IsWrittenAsItStandsAndReadBackAsText) {
  PreWritten e;
  // A body without text is written as null, so the record is still valid JSON.
  EXPECT_EQ(engine::Json::ToJson(e), R"({"kind":0,"body":null})");
  e.kind = 2;
  e.body.text = R"({"a":"健康","b":[1,2]})";
  const std::string text = engine::Json::ToJson(e);
  EXPECT_EQ(text, R"({"kind":2,"body":{"a":"健康","b":[1,2]}})");
  PreWritten back;
  // The error argument is optional and left out here. The body comes back as text again, not as a
  // parsed document.
  ASSERT_TRUE(engine::Json::FromJson(text, back));
  EXPECT_EQ(back.body.text, R"({"a":"健康","b":[1,2]})");
}

}  // namespace
