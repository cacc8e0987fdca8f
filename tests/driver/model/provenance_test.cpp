/*
 * Checks that recording a processor level writes the build facts' target as the level, a comma and
 * the reason, keeps the flags as they were for the compiled level, and puts -march into them for
 * another one.
 */
#include "driver/build_config.hpp"
#include "driver/model/provenance.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RecordTarget, NamesTheLevelRunAndWhyInTheTargetAndTheFlags) {
  loopwalk::BuildFacts own = loopwalk::build_facts();
  loopwalk::record_target(own, loopwalk::build_config::level, "the level this build was compiled for");
  EXPECT_EQ(own.target,
            std::string(loopwalk::build_config::target) + ", the level this build was compiled for");
  EXPECT_EQ(own.flags, loopwalk::build_facts().flags);

  loopwalk::BuildFacts other = loopwalk::build_facts();
  loopwalk::record_target(other, "x86-64-v2", "chosen with --target");
  EXPECT_EQ(other.target, "x86-64-v2, chosen with --target");
  EXPECT_NE(other.flags.find("-march=x86-64-v2"), std::string::npos) << other.flags;
}

} // namespace
