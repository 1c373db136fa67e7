// A state folder of its own for each test: XDG_STATE_HOME set to a fresh
// folder while the fixture lives.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "run_program.h"

namespace vexmoor {

class StateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = getenv("XDG_STATE_HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("XDG_STATE_HOME", state.path.c_str(), 1);
    }
    void TearDown() override {
        if (had_) setenv("XDG_STATE_HOME", old_.c_str(), 1);
        else unsetenv("XDG_STATE_HOME");
    }

    TempDir state, maps;

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace vexmoor
