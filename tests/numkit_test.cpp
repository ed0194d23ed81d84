/*
 * Checks one value: `FAC` of 5 must be exactly 120.
 */
#include <gtest/gtest.h>

#include "numkit/FAC.h"

TEST(FAC, Small) { EXPECT_EQ(icshift::FAC(5), 120.0f); }
