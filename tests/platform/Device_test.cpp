// Device services: the form and uniqueness of random UUIDs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Device.h"

namespace {

using engine::Device;

// Checks the textual form of a version 4 UUID: 8-4-4-4-12 lower-case hex digits, version nibble 4,
// variant bits 10.
::testing::AssertionResult IsVersion4Uuid(const std::string& id) {
  if (id.size() != 36) return ::testing::AssertionFailure() << id << " has " << id.size() << " chars";
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return ::testing::AssertionFailure() << id << ": bad char at " << i;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return ::testing::AssertionFailure() << id << ": not lower-case hex at " << i;
    }
  }
  if (id[14] != '4') return ::testing::AssertionFailure() << id << ": version is not 4";
  if (std::string("89ab").find(id[19]) == std::string::npos) {
    return ::testing::AssertionFailure() << id << ": variant is not RFC 4122";
  }
  return ::testing::AssertionSuccess();
}

TEST(DeviceTest, CheckerRejectsMalformedUuids) {
  // The checker itself must catch each kind of fault it is used for below.
  EXPECT_TRUE(IsVersion4Uuid("123e4567-e89b-42d3-a456-426614174000"));
  const char* bad[] = {"123e4567-e89b-42d3-a456-42661417400",   "123e4567e89b-42d3-a456-4266141740000",
                       "123E4567-e89b-42d3-a456-426614174000", "123e4567-e89b-12d3-a456-426614174000",
                       "123e4567-e89b-42d3-c456-426614174000", "123e4567-e89b-42d3-a456-42661417400g"};
  for (const char* id : bad) EXPECT_FALSE(IsVersion4Uuid(id)) << id;
}

TEST(DeviceTest, NewUuidHasTheVersion4Form) {
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(IsVersion4Uuid(Device::NewUuid()));
}

TEST(DeviceTest, NewUuidsAreUniqueAndUseEveryDigit) {
  std::set<std::string> seen;
  std::set<char> digits;
  for (int i = 0; i < 20000; ++i) {
    const std::string id = Device::NewUuid();
    EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
    for (size_t j = 0; j < id.size(); ++j) {
      if (j != 14 && j != 19 && id[j] != '-') digits.insert(id[j]);
    }
  }
  EXPECT_EQ(digits.size(), 16u) << "the random digits cover all of 0-9a-f";
}

TEST(DeviceTest, UuidsFromSeveralThreadsDoNotRepeat) {
  constexpr int kThreads = 4, kEach = 5000;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i) made[static_cast<size_t>(t)].push_back(Device::NewUuid());
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& list : made) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
