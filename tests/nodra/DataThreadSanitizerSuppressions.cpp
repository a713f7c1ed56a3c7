// Thread-sanitizer build only: Qt joins its threads through QMutex inside libQt5Core, which is not
// instrumented, so the sanitizer cannot see that QtTest's watchdog thread (started and joined
// around every test class) has ended before its objects are destroyed, and reports a race at
// random. Only those two destructions are suppressed.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:QTest::qRun\n"
           "race:QWaitCondition::~QWaitCondition\n";
}
#endif
