// Runs every Qt Test class of one test executable (one executable per area).
// A test file registers its class with OSTREL2_TEST_CLASS(ClassName) after the class definition.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace testsupport {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

// Adds a test class to the executable's list; returns true so it can initialise a static.
bool registerTestClass(const char* name, TestFactory factory);

} // namespace testsupport

#define OSTREL2_TEST_CLASS(ClassName)                                                          \
    static const bool ClassName##_registered = testsupport::registerTestClass(                \
        #ClassName, [] { return std::unique_ptr<QObject>(new ClassName); });
