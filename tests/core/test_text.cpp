#include <gtest/gtest.h>
#include "text.h"
TEST(Placeholder, Builds) { EXPECT_TRUE(kelvane::IsStrictUtf8("a")); }
