// The GUI tests leave leaks inside a library that SDL loads and unloads again before
// exit, where the leak checker can name no module to suppress. Allocations of the
// test thread are therefore not tracked in this executable; address and
// undefined-behaviour checks stay on, and every other test executable checks leaks.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZVB_GUI_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZVB_GUI_TESTS_UNDER_ASAN 1
#endif

#ifdef ZVB_GUI_TESTS_UNDER_ASAN
#include <sanitizer/lsan_interface.h>

namespace {
[[maybe_unused]] const bool g_leak_tracking_off = (__lsan_disable(), true);
}  // namespace
#endif
