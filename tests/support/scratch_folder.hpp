// A private temporary folder for one test, removed with its contents.
#pragma once

#include "driver/base/temporary_folder.hpp"

namespace testing_support {

class ScratchFolder : public loopwalk::TemporaryFolder {
public:
  ScratchFolder() : TemporaryFolder("loopwalk-test-") {}
};

} // namespace testing_support
