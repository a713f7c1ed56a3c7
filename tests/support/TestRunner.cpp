// The shared main of the test executables: runs each registered class with QTest::qExec.
// Arguments are passed on to every class; "-class Name" runs only that class.
#include "TestRunner.h"

#include <QApplication>
#include <QStringList>
#include <QtTest>

#include <utility>
#include <vector>

namespace testsupport {

namespace {
std::vector<std::pair<QString, TestFactory>>& registry()
{
    static std::vector<std::pair<QString, TestFactory>> classes;
    return classes;
}
} // namespace

bool registerTestClass(const char* name, TestFactory factory)
{
    registry().emplace_back(QString::fromLatin1(name), std::move(factory));
    return true;
}

} // namespace testsupport

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QString onlyClass;
    const int classIndex = args.indexOf(QStringLiteral("-class"));
    if (classIndex >= 0 && classIndex + 1 < args.size()) {
        onlyClass = args.at(classIndex + 1);
        args.removeAt(classIndex + 1);
        args.removeAt(classIndex);
    }
    int failures = 0;
    for (auto& [name, factory] : testsupport::registry()) {
        if (!onlyClass.isEmpty() && name != onlyClass)
            continue;
        std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), args);
    }
    return failures == 0 ? 0 : 1;
}

#if defined(__SANITIZE_THREAD__)
// Thread-sanitizer builds only. Qt joins its threads through QMutex inside libQt5Core, which is not
// instrumented, so the sanitizer cannot see that QtTest's watchdog thread (started and joined around
// every test class) has ended before its objects are destroyed, and reports a race at random. Only
// those two destructions are suppressed. It lives here, next to main, so every test program has it.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QTest::qRun\n"
           "race:QWaitCondition::~QWaitCondition\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// Address-sanitizer builds only: the platform integration (the offscreen plugin, its screen and
// the font database it loads) lives until exit and is reported as leaked. Only allocations made
// while the platform is set up, or inside the plugin and the font library, are suppressed: a leak
// of ours in a slot or an event handler, which Qt's own frames call, is still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:QGuiApplicationPrivate::createEventDispatcher\n"
           "leak:libqoffscreen.so\n"
           "leak:libfontconfig.so\n";
}
#endif
