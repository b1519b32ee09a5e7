/*
 * Registers four resets that each append a label to one shared string, then checks the order in
 * which the labels arrive.
 */
#include "platform/module_state.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlan::platform {
namespace {

std::string& resets() {
  static std::string order;
  return order;
}

// Registered out of order on purpose: layers first, then names.
const ModuleReset kMailB(ModuleLayer::kMail, "test b", [] { resets() += "mail b,"; });
const ModuleReset kPlatform(ModuleLayer::kPlatform, "test z", [] { resets() += "platform z,"; });
const ModuleReset kMailA(ModuleLayer::kMail, "test a", [] { resets() += "mail a,"; });
const ModuleReset kConfig(ModuleLayer::kConfig, "test c", [] { resets() += "config c,"; });

TEST(ModuleState, ResetsLayerByLayerFromTheBottomAndByNameWithin) {
  resets().clear();
  resetAllModules();
  // Only these four write to the string, so other registered modules cannot disturb the exact
  // match.
  EXPECT_EQ(resets(), "platform z,config c,mail a,mail b,");
  // The second round runs on the already sorted list.
  resets().clear();
  resetAllModules();
  EXPECT_EQ(resets(), "platform z,config c,mail a,mail b,");
}

}  // namespace
}  // namespace vorlan::platform
