// Reading an object's properties must not outlive the parsed object (caught under ASan).

#include <gtest/gtest.h>

#include "platform/data/json_reader.hpp"

namespace arrowsong {
namespace {

struct Pair {
  std::string name;
  std::int32_t count = 0;
  static void Describe(JsonSchema<Pair>& s) {
    s.Field("name", &Pair::name).Field("count", &Pair::count);
  }
};

TEST(JsonObjectLifetime, PropertiesReadFromALiveObject) {
  const Pair p = ReadJson<Pair>(R"({"count": 3, "NAME": "x", "other": [1, 2]})");
  EXPECT_EQ(p.name, "x");
  EXPECT_EQ(p.count, 3);
}

}  // namespace
}  // namespace arrowsong
